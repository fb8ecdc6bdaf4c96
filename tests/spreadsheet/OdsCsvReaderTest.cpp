/*
 * Writes small .ods and .csv files, opens them through openWorkbook and checks the cells, the used
 * range or the error message. The ODS tests cover repeated cells, text markup, typed values and
 * packages that have to be refused. The CSV tests cover encodings, quoting, line endings, fields
 * kept as text and the row limit, and two more check how a reader is chosen by extension. Tests of
 * refused files capture the error text with messageOf and look in it for the file name or the
 * reason.
 */
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/CellGrid.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// Opening with WriteOnly empties an existing file, so a test can write the same name again inside
// a loop. The assertion needs a function returning void, and when it fails it leaves this helper
// but not the calling test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

using OdsReader = ReaderTest;

// Rows fill columns 1 and 5 and leave the ones between mostly empty, so a reader that skipped
// empty cells would move the number out of column 5.
TEST_F(OdsReader, ReadsSheetsAndValuesWithoutDroppingCells)
{
    const QString path = file(QStringLiteral("book.ods"));
    std::vector<CellSpec> cells;
    for (int r = 1; r <= 200; ++r) {
        cells.push_back({r, 1, QStringLiteral("K%1").arg(r)});
        cells.push_back({r, 5, double(r)});
    }
    // These three cells belong to rows 3 to 5 but follow row 200 in the list, so odsContent
    // receives them out of order.
    cells.push_back({3, 2, true});
    cells.push_back({4, 3, DateTime::fromCivil(2024, 1, 31)});
    cells.push_back({5, 4, QStringLiteral("A&B \"引号\"")});
    writeOds(path, odsContent({{QStringLiteral("账套一"), cells}, {QStringLiteral("Two"), {{2, 2, QStringLiteral("x")}}}}));

    const auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetCount(), 2);
    EXPECT_EQ(str(book->sheet(0).name()), "账套一");
    EXPECT_EQ(str(book->sheet(1).name()), "Two");
    const Sheet& s = book->sheet(0);
    for (int r = 1; r <= 200; ++r) {
        ASSERT_EQ(str(s.cell(r, 1).toString()), str(QStringLiteral("K%1").arg(r)));
        ASSERT_EQ(s.cell(r, 5), Variant(double(r)));
    }
    EXPECT_EQ(s.cell(3, 2), Variant(true));
    ASSERT_EQ(s.cell(4, 3).type(), Variant::Type::DateTime);
    EXPECT_EQ(str(s.cell(4, 3).toString()), "2024-01-31");
    EXPECT_EQ(str(s.cell(5, 4).toString()), "A&B \"引号\"");
    EXPECT_EQ(s.rowCount(), 200);
    EXPECT_EQ(s.columnCount(), 5);
    const Sheet& two = book->sheet(1);
    // The used range starts at the first filled cell, here row 2 and column 2, while cell() still
    // takes positions counted from the top left of the sheet.
    EXPECT_EQ(two.firstRow(), 2);
    EXPECT_EQ(two.firstColumn(), 2);
    EXPECT_EQ(str(two.cell(2, 2).toString()), "x");
}

// The sheet starts with one row element standing for five empty rows, so the next one is row 6.
// There, two empty cells come first, then 1001 in column 3, then one cell repeated twice, which
// has to fill columns 4 and 5.
TEST_F(OdsReader, RepeatedColumnsAndRowsKeepTheirPlaces)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"R\">"
        "<table:table-row table:number-rows-repeated=\"5\"><table:table-cell table:number-columns-repeated=\"3\"/></table:table-row>"
        "<table:table-row><table:table-cell table:number-columns-repeated=\"2\"/>"
        "<table:table-cell office:value-type=\"float\" office:value=\"1001\"><text:p>1001</text:p></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"string\"><text:p>r</text:p></table:table-cell>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    const QString path = file(QStringLiteral("repeat.ods"));
    writeOds(path, content);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(str(s.cell(6, 3).toString()), "1001");
    EXPECT_EQ(str(s.cell(6, 4).toString()), "r");
    EXPECT_EQ(str(s.cell(6, 5).toString()), "r");
    // Empty repeated rows move the position on but do not count as used, so the sheet starts at
    // row 6 and has one row.
    EXPECT_EQ(s.firstRow(), 6);
    EXPECT_EQ(s.rowCount(), 1);
}

TEST_F(OdsReader, ParagraphsSpacesAnnotationsAndTimes)
{
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"T\"><table:table-row>"
        "<table:table-cell office:value-type=\"string\"><office:annotation><text:p>note</text:p></office:annotation>"
        "<text:p>a<text:s text:c=\"3\"/>b</text:p><text:p>second<text:tab/>x</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H00M00S\"><text:p>12:00</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"float\" office:value=\"4\" table:formula=\"of:=2+2\"><text:p>4</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"><text:p>25%</text:p></table:table-cell>"
        "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-05-06T07:08:09\"><text:p>x</text:p></table:table-cell>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    const QString path = file(QStringLiteral("text.ods"));
    writeOds(path, content);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    // The annotation is a note on the cell and its paragraph must not appear in the text. The
    // space element with a count of 3 gives three spaces, the tab element a tab, and the two
    // paragraphs are joined by a line break.
    EXPECT_EQ(str(s.cell(1, 1).toString()), "a   b\nsecond\tx");
    // A time is read as a fraction of a day: 12 of 24 hours is 0.5.
    EXPECT_EQ(s.cell(1, 2), Variant(0.5));
    EXPECT_EQ(s.cell(1, 3), Variant(4.0));
    // The value comes from the attribute and not from the displayed paragraph, which says 25%. The
    // date in the next cell shows the same, as its paragraph is just an x.
    EXPECT_EQ(s.cell(1, 4), Variant(0.25));
    EXPECT_EQ(str(s.cell(1, 5).toString()), "2024-05-06 07:08:09");
}

// One row element asks for 1,000,000 rows of 16,000 filled cells, which is 16 billion values from
// a few hundred bytes. It has to be refused before it is expanded. Repeats of empty cells are no
// problem, as the earlier test shows.
TEST_F(OdsReader, HugeRepeatCountsWithValuesAreRefused)
{
    const QByteArray content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"T\"><table:table-row table:number-rows-repeated=\"1000000\">"
        "<table:table-cell table:number-columns-repeated=\"16000\" office:value-type=\"float\" office:value=\"1\"/>"
        "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
    const QString path = file(QStringLiteral("repeat-bomb.ods"));
    writeOds(path, content);
    const QString message = messageOf([&] { openWorkbook(path); });
    EXPECT_TRUE(message.contains(QStringLiteral("拒绝展开"))) << str(message);
}

// Three ways for a package to be unusable: no content entry, XML that is cut off, and content that
// grows far beyond its packed size. Each error has to name its file.
TEST_F(OdsReader, DamagedAndBombedPackagesAreRefused)
{
    const QString noContent = file(QStringLiteral("nocontent.ods"));
    writeZip(noContent, {{QStringLiteral("mimetype"), "application/vnd.oasis.opendocument.spreadsheet", true}});
    const QString badXml = file(QStringLiteral("badxml.ods"));
    writeOds(badXml, "<office:document-content><unclosed>");
    const QString bomb = file(QStringLiteral("bomb.ods"));
    // White space after the root element is still well-formed XML, so this file is refused for its
    // 8 MiB of padding and not for its syntax. The last check looks for that reason.
    writeOds(bomb, odsContent({{QStringLiteral("S"), {{1, 1, 1.0}}}}) + QByteArray(8 << 20, ' '));
    for (const QString& path : {noContent, badXml, bomb}) {
        const QString message = messageOf([&] { openWorkbook(path); });
        EXPECT_TRUE(message.contains(QFileInfo(path).fileName())) << str(message);
    }
    EXPECT_TRUE(messageOf([&] { openWorkbook(bomb); }).contains(QStringLiteral("压缩炸弹")));
}

using CsvReader = ReaderTest;

TEST_F(CsvReader, OneSheetNamedAfterTheFileInEveryEncoding)
{
    // The second record has a comma inside quotes. The third has a line break inside quotes, a
    // doubled quote that stands for one, and an empty last field.
    const QString text = QStringLiteral("代码,名称,金额\n1001,\"现金, 人民币\",12.5\n\"多\n行\",\"引号\"\"内\",\n");
    struct Case {
        const char* file;
        QByteArray bytes;
    } cases[] = {
        {"utf8.csv", text.toUtf8()},
        {"bom.csv", "\xEF\xBB\xBF" + text.toUtf8()},
        {"gbk.csv", toGb18030(text)},
    };
    for (const Case& c : cases) {
        const QString path = file(QString::fromLatin1(c.file));
        writeBytes(path, c.bytes);
        const auto book = openWorkbook(path);
        ASSERT_EQ(book->sheetCount(), 1) << c.file;
        const Sheet& s = book->sheet(0);
        EXPECT_EQ(str(s.name()), str(QFileInfo(path).completeBaseName())) << c.file;
        // An exact match on the first cell also shows that the byte order mark of bom.csv did not
        // end up in the text.
        EXPECT_EQ(str(s.cell(1, 1).toString()), "代码") << c.file;
        EXPECT_EQ(str(s.cell(1, 3).toString()), "金额") << c.file;
        // Compared as a Variant holding a string, so a reader that turned 1001 into a number would
        // fail.
        EXPECT_EQ(s.cell(2, 1), Variant(QStringLiteral("1001"))) << c.file;
        EXPECT_EQ(str(s.cell(2, 2).toString()), "现金, 人民币") << c.file;
        EXPECT_EQ(s.cell(2, 3), Variant(QStringLiteral("12.5"))) << c.file;
        EXPECT_EQ(str(s.cell(3, 1).toString()), "多\n行") << c.file;
        EXPECT_EQ(str(s.cell(3, 2).toString()), "引号\"内") << c.file;
        // The text has four line breaks but three records, because the break inside quotes belongs
        // to its field.
        EXPECT_EQ(s.rowCount(), 3) << c.file;
    }
}

// Each line begins with a comma, so column 1 is null and the code stays in column 2. Dropping the
// empty field would move both values to the left.
TEST_F(CsvReader, KeepsEveryRowAndBlankLeadingCells)
{
    QByteArray csv;
    for (int r = 1; r <= 5000; ++r)
        csv += ",K" + QByteArray::number(r) + "," + QByteArray::number(r) + "\n";
    const QString path = file(QStringLiteral("rows.csv"));
    writeBytes(path, csv);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    ASSERT_EQ(s.rowCount(), 5000);
    for (int r = 1; r <= 5000; ++r) {
        ASSERT_TRUE(s.cell(r, 1).isNull());
        ASSERT_EQ(str(s.cell(r, 2).toString()), "K" + std::to_string(r));
        ASSERT_EQ(s.cell(r, 3), Variant(QString::number(r)));
    }
}

// Python's csv module and most Windows programs end lines with CR LF; old Mac files with a
// lone CR. Every ending reads alike, also right after a quoted field.
TEST_F(CsvReader, EveryLineEndingKeepsEveryRow)
{
    // The four blank lines put 1002 in row 6, so a reader that dropped them would fail the
    // positions below. Row 6 also ends right after a closing quote.
    const QByteArray lines[] = {"代码", "", "", "", "", "1002,\"001\"", "1021,001", "1031,001", "\"多\n行\",x"};
    for (const char* ending : {"\n", "\r\n", "\r"}) {
        QByteArray csv;
        // The break inside the quoted field is changed to the same ending as the lines, so the
        // last record carries it within its text.
        for (const QByteArray& l : lines)
            csv += QByteArray(l).replace("\n", ending) + ending;
        const QString path = file(QStringLiteral("ends.csv"));
        writeBytes(path, csv);
        const auto book = openWorkbook(path);
        const Sheet& s = book->sheet(0);
        // Percent encoding makes the ending visible in a failure message, CR LF as %0D%0A.
        const std::string e = QByteArray(ending).toPercentEncoding().toStdString();
        // CR LF has to count as one ending: taken as two, it would add a blank row after each
        // line.
        ASSERT_EQ(s.rowCount(), 9) << e;
        EXPECT_EQ(s.cell(6, 1), Variant(QStringLiteral("1002"))) << e;
        EXPECT_EQ(s.cell(6, 2), Variant(QStringLiteral("001"))) << e;
        EXPECT_EQ(s.cell(7, 1), Variant(QStringLiteral("1021"))) << e;
        EXPECT_EQ(s.cell(7, 2), Variant(QStringLiteral("001"))) << e;
        EXPECT_EQ(s.cell(8, 1), Variant(QStringLiteral("1031"))) << e;
        // The break inside quotes is kept as the file has it and is not turned into a plain line
        // feed.
        EXPECT_EQ(s.cell(9, 1), Variant(QString::fromUtf8(QByteArray("多") + ending + "行"))) << e;
        EXPECT_EQ(s.cell(9, 2), Variant(QStringLiteral("x"))) << e;
        EXPECT_TRUE(s.cell(2, 1).isNull()) << e;
    }
}

// A mapping's codes arrive as the file spells them: no number reading, no lost digits.
TEST_F(CsvReader, EveryFieldIsTextAsWritten)
{
    const QString path = file(QStringLiteral("codes.csv"));
    // Read as numbers, 001 would lose its zeros, 1.50 its last digit, and the 20-digit code would
    // exceed what a double can hold exactly. The blanks around 7 are part of the field.
    writeBytes(path, "001,12345678901234567890,1.50,1E3,TRUE,2024-01-31, 7 ,\"\",=1+1\n");
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    const char* expected[] = {"001", "12345678901234567890", "1.50", "1E3", "TRUE", "2024-01-31", " 7 "};
    for (int c = 0; c < 7; ++c)
        EXPECT_EQ(s.cell(1, c + 1), Variant(QString::fromUtf8(expected[c]))) << c;
    // A quoted empty field reads as null, just like an unquoted one, but it still takes up column
    // 8.
    EXPECT_TRUE(s.cell(1, 8).isNull());
    EXPECT_EQ(s.cell(1, 9), Variant(QStringLiteral("=1+1")));
    EXPECT_EQ(s.columnCount(), 9);
}

TEST_F(CsvReader, MalformedQuotingIsAnErrorNamingFileAndLine)
{
    struct Case {
        const char* bytes;
        const char* reason;
    } cases[] = {
        {"a,b\r\nc,\"open\r\nstill open", "第2行：引号没有结束"},
        {"a\r\"x\"y,z\r", "第2行：引号后面不能再有字符"},
    };
    for (const Case& c : cases) {
        const QString path = file(QStringLiteral("bad.csv"));
        writeBytes(path, c.bytes);
        EXPECT_EQ(str(messageOf([&] { openWorkbook(path); })), std::string("无法读取文件“bad.csv”：") + c.reason);
    }
}

// An empty file is valid and gives one sheet without rows. The second path is never written, so
// opening it has to fail with the file's name and the reason.
TEST_F(CsvReader, AnEmptyFileIsOneEmptySheetAndAMissingOneAnError)
{
    const QString path = file(QStringLiteral("empty.csv"));
    writeBytes(path, {});
    const auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetCount(), 1);
    EXPECT_EQ(book->sheet(0).rowCount(), 0);
    const QString message = messageOf([&] { openWorkbook(file(QStringLiteral("gone.csv"))); });
    EXPECT_TRUE(message.contains(QStringLiteral("gone.csv")));
    EXPECT_TRUE(message.contains(QStringLiteral("文件不存在")));
}

using FormatDispatch = ReaderTest;

// The content would be valid CSV, so the refusal shows that the extension decides and not the
// bytes.
TEST_F(FormatDispatch, UnknownExtensionsAreNamedInTheError)
{
    const QString path = file(QStringLiteral("notes.txt"));
    writeBytes(path, "a,b");
    const QString message = messageOf([&] { openWorkbook(path); });
    EXPECT_TRUE(message.contains(QStringLiteral("notes.txt")));
    EXPECT_TRUE(message.contains(QStringLiteral(".txt")));
}

TEST_F(FormatDispatch, ExtensionsAreMatchedWithoutRegardToCase)
{
    const QString path = file(QStringLiteral("UPPER.XLSX"));
    writeXlsx(path, {{QStringLiteral("S"), {{1, 1, 1.0}}}}, true);
    EXPECT_EQ(openWorkbook(path)->sheet(0).cell(1, 1), Variant(1.0));
}

// The sheet's row limit is a count of rows: a file of exactly that many lines is read whole,
// one line more is refused naming the limit.
TEST_F(CsvReader, ReadsExactlyTheSheetRowLimit)
{
    // Both passes write the same path, so the file is truncated each time.
    for (const int lines : {MaxSheetRows, MaxSheetRows + 1}) {
        const QString path = file(QStringLiteral("rows.csv"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray line("7\n");
        f.write(line.repeated(lines));
        // The file object is still in scope when the workbook is opened, so it has to be closed
        // here for the buffered lines to reach the disk.
        f.close();
        if (lines == MaxSheetRows) {
            const auto book = openWorkbook(path);
            EXPECT_EQ(book->sheet(0).rowCount(), MaxSheetRows);
            // The last permitted row has to be readable too, not just counted.
            EXPECT_EQ(str(book->sheet(0).cell(MaxSheetRows, 1).toString()), "7");
        } else {
            const QString message = messageOf([&] { openWorkbook(path); });
            // The limit is spelled out as a number, so this text has to change along with
            // MaxSheetRows.
            EXPECT_TRUE(message.contains(QStringLiteral("1048576"))) << str(message);
        }
    }
}
