/*
 * Builds .xlsx files, opens them with the reader and checks the cells, the used range or the text
 * of the refusal. The parameterised tests go through writeXlsx in both of its string modes, while
 * the others pass hand-written XML to writeRawXlsx to fix exactly which attributes and parts the
 * reader meets. Tests of damaged or oversized files catch the exception through messageOf and look
 * for fragments of its message. Styles is shared by the tests that need number formats.
 */
#include "platform/spreadsheet/readers/OoxmlReader.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// A cell's s attribute is a zero-based index into cellXfs, not a format id: s="1" leads to format
// 14, s="2" to 164, s="3" to 165 and s="4" to 166. Inserting an xf shifts the meaning of every s
// used below. The lone xf in cellStyleXfs carries a date format and must not be counted, or s="0"
// would turn into a date.
const QByteArray Styles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
    "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot; days&quot;\"/>"
    "<numFmt numFmtId=\"166\" formatCode=\"[Red]#,##0.00\"/></numFmts>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
    "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/></cellXfs>"
    "</styleSheet>";

} // namespace

// Both modes of the writer most programs use: inline strings and shared strings.
class XlsxWriterModes : public ReaderTest, public ::testing::WithParamInterface<bool> {};

// Runs once for each string mode. The values include pairs that are easily confused, such as the
// text 001 beside the number 1001, and a text with blanks at both ends.
TEST_P(XlsxWriterModes, ReadsSheetsInOrderWithEveryKindOfValue)
{
    const QString path = file(QStringLiteral("book.xlsx"));
    writeXlsx(path,
              {{QStringLiteral("基金A"),
                {{1, 1, QStringLiteral("代码")}, {1, 2, QStringLiteral("名称")}, {2, 1, QStringLiteral("001")}, {2, 2, 1001.0}, {2, 3, 0.1}, {2, 4, true}, {2, 5, DateTime::fromCivil(2024, 3, 31)}, {3, 1, QStringLiteral(" 1001 ")}}},
               {QStringLiteral("A&B \"q\""), {{1, 1, QStringLiteral("x")}}},
               {QStringLiteral("Empty"), {}}},
              GetParam());
    const auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetCount(), 3);
    EXPECT_EQ(str(book->sheet(0).name()), "基金A");
    EXPECT_EQ(str(book->sheet(1).name()), "A&B \"q\"");
    EXPECT_EQ(str(book->sheet(2).name()), "Empty");

    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.cell(1, 1), Variant(QStringLiteral("代码")));
    // The type is checked apart from the text, because a code read as a number would lose its
    // leading zeros.
    EXPECT_EQ(s.cell(2, 1).type(), Variant::Type::String);
    EXPECT_EQ(str(s.cell(2, 1).toString()), "001");
    EXPECT_EQ(s.cell(2, 2).type(), Variant::Type::Double);
    EXPECT_EQ(str(s.cell(2, 2).toString()), "1001");
    EXPECT_EQ(str(s.cell(2, 3).toString()), "0.1");
    EXPECT_EQ(s.cell(2, 4), Variant(true));
    ASSERT_EQ(s.cell(2, 5).type(), Variant::Type::DateTime);
    // A date at midnight prints without a time.
    EXPECT_EQ(str(s.cell(2, 5).toString()), "2024-03-31");
    EXPECT_EQ(str(s.cell(3, 1).toString()), " 1001 ");
    // An unwritten cell reads as Null both inside the used range, as here, and far outside it, as
    // on the next line.
    EXPECT_TRUE(s.cell(3, 2).isNull());
    EXPECT_TRUE(s.cell(100, 100).isNull());
    EXPECT_EQ(s.firstRow(), 1);
    EXPECT_EQ(s.rowCount(), 3);
    EXPECT_EQ(s.firstColumn(), 1);
    // The widest row decides: row 2 reaches column E although rows 1 and 3 are shorter.
    EXPECT_EQ(s.columnCount(), 5);
    EXPECT_EQ(book->sheet(2).rowCount(), 0);
}

TEST_P(XlsxWriterModes, UsedRangeStartsAtTheFirstUsedCellAndCountsFormattedBlanks)
{
    const QString path = file(QStringLiteral("range.xlsx"));
    // The Null value in row 107 is written as a blank with a format. The range is therefore 107 -
    // 3 + 1 = 105 rows and 6 - 2 + 1 = 5 columns.
    writeXlsx(path, {{QStringLiteral("S"), {{3, 2, QStringLiteral("a")}, {105, 4, 7.0}, {107, 6, Variant()}}}}, GetParam());
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.firstRow(), 3);
    EXPECT_EQ(s.rowCount(), 105); // rows 3..107: the formatted blank in row 107 counts
    EXPECT_EQ(s.firstColumn(), 2);
    EXPECT_EQ(s.columnCount(), 5); // columns B..F
    // cell() takes positions on the sheet, not offsets from the first used cell.
    EXPECT_TRUE(s.cell(107, 6).isNull());
}

TEST_P(XlsxWriterModes, KeepsEveryCellOfALargeSheet)
{
    const QString path = file(QStringLiteral("large.xlsx"));
    SheetSpec spec {QStringLiteral("L"), {}};
    // Odd columns hold text and even ones numbers, and no value occurs twice: row 2, column 4
    // holds 24 and row 3000, column 9 holds r3000c9. A cell read from the wrong place therefore
    // cannot match by accident.
    for (int r = 1; r <= 3000; ++r)
        for (int c = 1; c <= 9; ++c)
            spec.cells.push_back({r, c, (c % 2) ? Variant(QStringLiteral("r%1c%2").arg(r).arg(c)) : Variant(double(r * 10 + c))});
    writeXlsx(path, {spec}, GetParam());
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    ASSERT_EQ(s.rowCount(), 3000);
    for (int r = 1; r <= 3000; ++r)
        for (int c = 1; c <= 9; ++c) {
            const Variant expected = (c % 2) ? Variant(QStringLiteral("r%1c%2").arg(r).arg(c)) : Variant(double(r * 10 + c));
            // An assertion, not an expectation, so that a general fault stops at the first cell
            // and does not report up to 27,000 of them.
            ASSERT_EQ(s.cell(r, c), expected) << r << "," << c;
        }
}

// The returned text becomes part of the test's name, so it must differ between the two modes and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(InlineAndShared, XlsxWriterModes, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ConstantMemory" : "SharedStrings"; });

using OoxmlParts = ReaderTest;

TEST_F(OoxmlParts, RichTextPhoneticRunsAndEscapesInStrings)
{
    // The runs of the first string are to be joined and its phonetic run, rPh, left out. In the
    // second, _x000D_ stands for a carriage return and _x005F_ for an underscore. Decoding must
    // pass over the text once: the underscore it produces must not combine with the following
    // x0041_ into another escape.
    const QByteArray sst = "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<si><r><rPr><b/></rPr><t>富</t></r><r><t xml:space=\"preserve\"> 文本</t></r><rPh sb=\"0\" eb=\"1\"><t>フ</t></rPh></si>"
                           "<si><t>a_x000D_b_x005F_x0041_</t></si></sst>";
    const QString path = file(QStringLiteral("rich.xlsx"));
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                                       "<c r=\"C1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c>"
                                                       "<c r=\"D1\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E1\" t=\"str\"><f>A1&amp;\"x\"</f><v>富 文本x</v></c>"
                                                       "<c r=\"F1\"><f>1+1</f><v>2</v></c><c r=\"G1\" t=\"b\"><v>0</v></c>"
                                                       // formulas with an empty cached value, as openpyxl writes them
                                                       "<c r=\"H1\"><f>1+1</f><v></v></c><c r=\"I1\"><f>2</f><v/></c></row>")}},
                 sst);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(str(s.cell(1, 1).toString()), "富 文本");
    EXPECT_EQ(str(s.cell(1, 2).toString()), "a\rb_x0041_");
    EXPECT_EQ(str(s.cell(1, 3).toString()), "inline");
    EXPECT_EQ(str(s.cell(1, 4).toString()), "#DIV/0!");
    EXPECT_EQ(str(s.cell(1, 5).toString()), "富 文本x");
    // F1 has no t attribute, so its cached formula result is read as a number.
    EXPECT_EQ(s.cell(1, 6), Variant(2.0));
    EXPECT_EQ(s.cell(1, 7), Variant(false));
    EXPECT_TRUE(s.cell(1, 8).isNull());
    EXPECT_TRUE(s.cell(1, 9).isNull());
    // H1 and I1 read as Null but still count, which takes the range to column I.
    EXPECT_EQ(s.columnCount(), 9);
}

TEST_F(OoxmlParts, CellsAndRowsWithoutReferencesFollowTheirPredecessors)
{
    const QString path = file(QStringLiteral("noref.xlsx"));
    // A row without r follows the row before it, and the first is row 1. A cell without r takes
    // the next column, so after C2 moves the position to column 3 the next cell lands in D2.
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml(
                                                  "<row><c><v>1</v></c><c><v>2</v></c></row><row><c r=\"C2\"><v>3</v></c><c><v>4</v></c></row>")}});
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.cell(1, 1), Variant(1.0));
    EXPECT_EQ(s.cell(1, 2), Variant(2.0));
    EXPECT_EQ(s.cell(2, 3), Variant(3.0));
    EXPECT_EQ(s.cell(2, 4), Variant(4.0));
}

TEST_F(OoxmlParts, TheDimensionRecordIsNotTrusted)
{
    const QString path = file(QStringLiteral("dim.xlsx"));
    // The dimension claims A1:B2, while the cells lie between rows 4 and 12 and reach column E.
    // The replacement works on a copy of WorksheetHead and needs its sheetData tag spelled exactly
    // so.
    writeRawXlsx(path, {{QStringLiteral("S"), QByteArray(WorksheetHead).replace("<sheetData>", "<dimension ref=\"A1:B2\"/><sheetData>") + "<row r=\"4\"><c r=\"B4\" s=\"1\"/></row><row r=\"9\"><c r=\"E9\"><v>5</v></c></row>"
                                                                                                                                      "<row r=\"12\"><c r=\"A12\"><f>X1</f></c></row>"
                                                  + WorksheetTail}},
                 {}, Styles);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.firstRow(), 4); // the styled blank B4
    // Rows 4 to 12 make nine.
    EXPECT_EQ(s.rowCount(), 9); // up to the formula without a cached result in row 12
    // Column A is used only by the formula in A12, which has no cached value.
    EXPECT_EQ(s.firstColumn(), 1);
    EXPECT_EQ(s.columnCount(), 5);
    EXPECT_TRUE(s.cell(12, 1).isNull());
}

TEST_F(OoxmlParts, FormulasWithAnEmptyCachedValueReadAsEmpty)
{
    // Writers that do not calculate (openpyxl among them) save every formula this way.
    const QString path = file(QStringLiteral("formulas.xlsx"));
    // One formula for each way an empty result can be typed: a number, a text, a Boolean holding
    // just a blank, and a shared string without an index.
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f>A1*2</f><v></v></c>"
                                                       "<c r=\"C1\" t=\"str\"><f>A1&amp;\"x\"</f><v/></c>"
                                                       "<c r=\"D1\" t=\"b\"><f>A1&gt;0</f><v> </v></c>"
                                                       "<c r=\"E1\" t=\"s\"><f>X1</f><v></v></c></row>"
                                                       "<row r=\"2\"><c r=\"A2\"><f>A1+1</f><v>2</v></c><c r=\"F2\"><f>B1</f><v></v></c></row>")}});
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(s.cell(1, 1), Variant(1.0));
    EXPECT_TRUE(s.cell(1, 2).isNull());
    // Checked by its text only, unlike the neighbouring results, which have to be Null.
    EXPECT_EQ(str(s.cell(1, 3).toString()), "");
    // The blank must not be taken for false.
    EXPECT_TRUE(s.cell(1, 4).isNull());
    // An absent index must not be taken for index 0, and this file is written without a shared
    // string table.
    EXPECT_TRUE(s.cell(1, 5).isNull());
    EXPECT_EQ(s.cell(2, 1), Variant(2.0)); // a computed result is still read
    EXPECT_EQ(s.columnCount(), 6); // the formula in F2 counts for the used range
}

TEST_F(OoxmlParts, DateStylesDecideWhichNumbersAreDates)
{
    // The style is the index into cellXfs of Styles, kept as text because it is pasted into the
    // XML. Nearly the same number appears under every style, so only the format can account for a
    // different result.
    struct Case {
        const char* style;
        const char* value;
        const char* expected;
    } cases[] = {
        {"0", "45382", "45382"}, // General
        {"1", "45382", "2024-03-31"}, // built-in 14
        {"2", "45382.5", "2024-03-31 12:00:00"}, // custom with quoted CJK text
        {"3", "45382", "45382"}, // "days" quoted: not a date
        {"4", "45382", "45382"}, // colour in brackets: not a date
    };
    QByteArray rows;
    int r = 1;
    for (const Case& c : cases) {
        const QByteArray n = QByteArray::number(r++);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"" + c.style + "\"><v>" + c.value + "</v></c></row>";
    }
    const QString path = file(QStringLiteral("dates.xlsx"));
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml(rows)}}, {}, Styles);
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    // Both loops walk the cases in the same order, so restarting at 1 finds each case in the row
    // written for it.
    r = 1;
    for (const Case& c : cases)
        EXPECT_EQ(str(s.cell(r++, 1).toString()), c.expected) << "style " << c.style;
}

TEST_F(OoxmlParts, The1904DateSystemAndIsoDateCells)
{
    const QString path = file(QStringLiteral("d1904.xlsx"));
    // Day 0 of the 1904 system is 1904-01-01. A1 needs its date style to be read as a date at all,
    // whereas B1 has none: its type "d" says that the value is ISO text.
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0</v></c><c r=\"B1\" t=\"d\"><v>2024-02-29T08:30:00</v></c></row>")}},
                 {}, Styles, "date1904=\"1\"");
    const auto book = openWorkbook(path);
    const Sheet& s = book->sheet(0);
    EXPECT_EQ(str(s.cell(1, 1).toString()), "1904-01-01");
    EXPECT_EQ(str(s.cell(1, 2).toString()), "2024-02-29 08:30:00");
}

TEST_F(OoxmlParts, StrictNamespacesReadAsTransitional)
{
    QByteArray strict = worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>strict</t></is></c></row>");
    // The text sought must match what worksheetXml writes, since replace leaves the XML as it is
    // when nothing matches. Only the worksheet passed in here is changed.
    strict.replace("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main");
    const QString path = file(QStringLiteral("strict.xlsx"));
    writeRawXlsx(path, {{QStringLiteral("S"), strict}});
    EXPECT_EQ(str(openWorkbook(path)->sheet(0).cell(1, 1).toString()), "strict");
}

using DamagedXlsx = ReaderTest;

// Each file is broken in one particular way, and the message has to name both the file and that
// cause.
TEST_F(DamagedXlsx, EveryFailureNamesTheFileAndTheReason)
{
    const QString good = file(QStringLiteral("good.xlsx"));
    writeXlsx(good, {{QStringLiteral("S"), {{1, 1, QStringLiteral("a")}}}}, false);
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();

    const QString truncated = file(QStringLiteral("truncated.xlsx"));
    {
        // The inner scope closes the file, which flushes it to disk before the reader opens it.
        QFile out(truncated);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Half the file keeps the ZIP signature at the start but loses the directory at the end,
        // so it fails differently from plain text.
        out.write(bytes.left(bytes.size() / 2));
    }
    const QString notZip = file(QStringLiteral("text.xlsx"));
    {
        QFile out(notZip);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("just some text, not a workbook");
    }
    const QString badXml = file(QStringLiteral("badxml.xlsx"));
    // The v element is still open when c is closed.
    writeRawXlsx(badXml, {{QStringLiteral("S"), QByteArray(WorksheetHead) + "<row r=\"1\"><c r=\"A1\"><v>1</c></row>"}});
    const QString badIndex = file(QStringLiteral("badindex.xlsx"));
    // Index 7 points past a table that holds a single string.
    writeRawXlsx(badIndex, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>7</v></c></row>")}},
                 "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si></sst>");
    const QString badRef = file(QStringLiteral("badref.xlsx"));
    // The reference has its row before its column.
    writeRawXlsx(badRef, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")}});
    const QString noWorkbook = file(QStringLiteral("noworkbook.xlsx"));
    // A well-formed ZIP archive, but with no workbook in it.
    writeZip(noWorkbook, {{QStringLiteral("hello.txt"), "hi"}});

    // The reasons are fragments to be found in the message. The one for the truncated file stops
    // at the opening bracket, so the detail inside the brackets is left open.
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {file(QStringLiteral("missing.xlsx")), "文件不存在"},
        {truncated, "不是Excel工作簿，或文件已损坏（"},
        {notZip, "不是Excel工作簿，或文件已损坏（不是ZIP格式）"},
        {badXml, "XML格式错误"},
        {badIndex, "共享字符串序号"},
        {badRef, "单元格引用"},
        {noWorkbook, "缺少工作簿部件"},
    };
    for (const Case& c : cases) {
        const QString message = messageOf([&] { openWorkbook(c.path); });
        EXPECT_TRUE(message.contains(QFileInfo(c.path).fileName())) << str(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << str(message);
    }
}

using ZipBombs = ReaderTest;

TEST_F(ZipBombs, AHighlyCompressedEntryIsRefusedBeforeItIsExpanded)
{
    const QString path = file(QStringLiteral("bomb.xlsx"));
    // 8 MiB of blanks inside a valid sheet: a thousand to one.
    writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml(QByteArray(8 << 20, ' '))}});
    // Shows that the blanks really were compressed: 8 MiB of content has to fit in less than 1 MiB
    // of file.
    ASSERT_LT(QFileInfo(path).size(), 1 << 20);
    const QString message = messageOf([&] { openWorkbook(path); });
    EXPECT_TRUE(message.contains(QStringLiteral("压缩炸弹"))) << str(message);
    EXPECT_TRUE(message.contains(QStringLiteral("bomb.xlsx"))) << str(message);
}

TEST_F(ZipBombs, LimitsOnEntrySizeTotalSizeAndEntryCount)
{
    const QString path = file(QStringLiteral("limits.xlsx"));
    writeRawXlsx(path, {{QStringLiteral("A"), worksheetXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                        {QStringLiteral("B"), worksheetXml(QByteArray(4000, ' '))}});
    // Each of the three objects tightens one limit and leaves the others at their defaults, so
    // each refusal comes from its own limit. Sheet B alone holds 4000 blanks, which exceeds 3000
    // for one entry and, with its surrounding XML, 4000 for the total.
    ZipLimits entry;
    entry.maxEntrySize = 3000;
    ZipLimits total;
    total.maxTotalSize = 4000;
    ZipLimits count;
    count.maxEntries = 3;
    for (const ZipLimits& limits : {entry, total, count}) {
        const QString message = messageOf([&] { openOoxmlWorkbook(path, limits); });
        EXPECT_TRUE(message.contains(QStringLiteral("拒绝展开"))) << str(message);
    }
    // The same file opens without the tightened limits, so nothing else in it caused the refusals.
    EXPECT_EQ(openOoxmlWorkbook(path)->sheetCount(), 2); // within the default limits
}

TEST_F(ZipBombs, AHeaderThatLiesAboutTheSizeCannotGetPast)
{
    const QString path = file(QStringLiteral("liar.xlsx"));
    // The sheet really holds more than 200,000 bytes, against the 100 its headers are about to
    // claim.
    const QByteArray big = worksheetXml(QByteArray(200'000, ' '));
    writeRawXlsx(path, {{QStringLiteral("S"), big}});
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray zip = f.readAll();
    // Claim 100 bytes for the sheet in its local header and in the central directory.
    const QByteArray name = "xl/worksheets/sheet1.xml";
    // Overwrites the size in each header that carries the sheet's name and returns how many it
    // changed. The name is compared because every entry in the archive has the same signature.
    auto patch = [&](const char* signature, int sizeOffset, int nameOffset) {
        int patched = 0;
        for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
            if (zip.mid(at + nameOffset, name.size()) != name)
                continue;
            // ZIP sizes are four bytes with the lowest first, so this reads as 100. Replacing four
            // bytes by four keeps all later offsets valid.
            const char small[4] = {100, 0, 0, 0};
            zip.replace(at + sizeOffset, 4, QByteArray(small, 4));
            ++patched;
        }
        return patched;
    };
    // In a local header the uncompressed size is at byte 22 and the name at byte 30; in a central
    // directory entry they are at 24 and 46. Exactly one match in each place proves that both
    // claims were changed.
    ASSERT_EQ(patch("PK\x03\x04", 22, 30), 1);
    ASSERT_EQ(patch("PK\x01\x02", 24, 46), 1);
    // The patched bytes have the same length as the file, so writing from the start replaces all
    // of it.
    f.seek(0);
    f.write(zip);
    f.close();
    const QString message = messageOf([&] { openWorkbook(path); });
    // Only the file name is required here, so the reader may word this refusal as it likes.
    EXPECT_TRUE(message.contains(QStringLiteral("liar.xlsx"))) << str(message);
}
