// What the readers refuse, and how they say it: in the user's words (no library's English, no
// error numbers), naming the file, the part or the cell, and never quoting a huge value whole.
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/readers/DbfReader.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>
#include <QRegularExpression>

#include <functional>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// The prolog goes between the XML declaration and the root element, the place where XML allows a
// DOCTYPE. tableBody becomes the content of the table named S, and tables is added after it as
// further sheets of the same workbook.
QByteArray odsWith(const QByteArray& prolog, const QByteArray& tableBody, const QByteArray& tables = {})
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog + "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\">"
           "<office:body><office:spreadsheet><table:table table:name=\"S\">"
           + tableBody + "</table:table>" + tables + "</office:spreadsheet></office:body></office:document-content>";
}

// No run of English words, no error number: what a library says in its own words.
void expectUsersWords(const QString& message)
{
    // The pattern needs two words of at least two Latin letters with a space between. "read error"
    // matches, while "UTF-8", "GB18030" or a part name such as "xl/worksheets/sheet1.xml" does
    // not, so names and encodings may still appear in a message.
    static const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}( [A-Za-z]{2,})+"));
    EXPECT_FALSE(english.match(message).hasMatch()) << str(message);
    EXPECT_FALSE(message.contains(QStringLiteral("错误代码"))) << str(message);
}

QByteArray readAll(const QString& path)
{
    // A file that cannot be opened gives an empty array. The tests that patch bytes then find no
    // marker in it, and their ASSERT_GT stops them before they index into it.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    // A failed assertion here leaves this helper but not the calling test, because ASSERT_TRUE
    // just returns from the function it stands in. The bytes reach the disk when f is destroyed at
    // the end, so callers can open the file straight away.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

using ReaderRefusal = ReaderTest;

TEST_F(ReaderRefusal, EntitiesFromOutsideAPartAreRefusedNamingThePart)
{
    // The same unresolved &code; gets different reasons. With an outside definition named, the
    // entity could be defined there, so that definition is given as the reason; with none, the
    // entity is plainly undefined. &#1; needs no definition at all, but XML 1.0 does not allow the
    // character U+0001.
    struct Case {
        const char* name;
        QByteArray prolog;
        QByteArray cell;
        const char* reason;
    } cases[] = {
        {"undefined behind an outside definition", "<!DOCTYPE worksheet SYSTEM \"mapping.dtd\">", "<is><t>&code;</t></is>", "外部文档类型定义"},
        {"external, declared inside", "<!DOCTYPE worksheet [<!ENTITY code SYSTEM \"file:///etc/hostname\">]>", "<is><t>&code;</t></is>", "外部实体"},
        {"undefined in an attribute behind an outside definition", "<!DOCTYPE worksheet PUBLIC \"-//x//y\" \"mapping.dtd\">", "<is><t>1</t></is>", "外部文档类型定义"},
        {"undefined without any definition", {}, "<is><t>&code;</t></is>", "未定义的实体"},
        {"a character reference to a character XML forbids", {}, "<is><t>&#1;</t></is>", "字符引用"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("entities.xlsx"));
        writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml("<row r=\"6\"><c r=\"A6\" t=\"inlineStr\">" + c.cell + "</c></row>", c.prolog)}});
        // The action opens the workbook and also asks for the cell, so the refusal counts whether
        // it comes at opening or at first use of the sheet.
        const QString message = messageOf([&] { openWorkbook(path)->sheet(0).cell(6, 1); });
        EXPECT_TRUE(message.contains(QStringLiteral("无法读取文件“entities.xlsx”"))) << str(message);
        EXPECT_TRUE(message.contains(QStringLiteral("部件“xl/worksheets/sheet1.xml”"))) << str(message);
        // The literals are UTF-8 bytes in a const char*, so they have to be decoded before they
        // are compared with a QString.
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << str(message);
        expectUsersWords(message);
    }
    // The same in an OpenDocument spreadsheet's content.
    const QString ods = file(QStringLiteral("entities.ods"));
    // For an .ods the opening alone must refuse. The part to be named is content.xml, which holds
    // all the tables.
    writeOds(ods, odsWith("<!DOCTYPE office:document-content [<!ENTITY code SYSTEM \"file:///etc/hostname\">]>",
                          "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>&code;</text:p></table:table-cell></table:table-row>"));
    const QString message = messageOf([&] { openWorkbook(ods); });
    EXPECT_TRUE(message.contains(QStringLiteral("部件“content.xml”"))) << str(message);
    EXPECT_TRUE(message.contains(QStringLiteral("外部实体"))) << str(message);

    // Entities the part defines itself still read as their text.
    const QString inner = file(QStringLiteral("inner.xlsx"));
    // This is the counterpart to the refusals: a DOCTYPE as such is accepted, and &code; becomes
    // 1001 because its text stands inside the part.
    writeRawXlsx(inner, {{QStringLiteral("S"), worksheetXml("<row r=\"6\"><c r=\"A6\" t=\"inlineStr\"><is><t>&code;</t></is></c></row>",
                                                        "<!DOCTYPE worksheet [<!ENTITY code \"1001\">]>")}});
    EXPECT_EQ(str(openWorkbook(inner)->sheet(0).cell(6, 1).toString()), "1001");
}

TEST_F(ReaderRefusal, ARowOrCellGivenTwiceIsRefusedNotReplaced)
{
    // Row numbers must rise strictly, and so must the columns within a row. An equal number is
    // reported as a repeat, a smaller one as out of order together with its predecessor. An empty
    // second row 6 counts too, although it would replace nothing.
    struct Case {
        const char* name;
        QByteArray rows;
        const char* reason;
    } cases[] = {
        {"row 6 twice", "<row r=\"6\"><c r=\"A6\"><v>1</v></c></row><row r=\"6\"><c r=\"A6\"><v>2</v></c></row>", "第6行重复出现"},
        {"row 6 twice, the second empty", "<row r=\"6\"><c r=\"A6\"><v>1</v></c></row><row r=\"6\"/>", "第6行重复出现"},
        {"rows out of order", "<row r=\"7\"><c r=\"A7\"><v>1</v></c></row><row r=\"6\"><c r=\"A6\"><v>2</v></c></row>", "第6行出现在第7行之后"},
        {"a cell twice", "<row r=\"6\"><c r=\"B6\"><v>1</v></c><c r=\"B6\"><v>2</v></c></row>", "单元格B6重复出现"},
        {"cells out of order", "<row r=\"6\"><c r=\"C6\"><v>1</v></c><c r=\"B6\"><v>2</v></c></row>", "单元格B6出现在C6之后"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QStringLiteral("twice.xlsx"));
        writeRawXlsx(path, {{QStringLiteral("S"), worksheetXml(c.rows)}});
        // No cell is asked for, so the refusal has to come from opening the workbook.
        const QString message = messageOf([&] { openWorkbook(path); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << str(message);
        EXPECT_TRUE(message.contains(QStringLiteral("twice.xlsx"))) << str(message);
    }
    // Rows and cells without references follow their predecessors and are no repeats.
    const QString implicit = file(QStringLiteral("implicit.xlsx"));
    // The two cells without a reference become A6 and B6. The row without a number follows row 6
    // as row 7, and its cell starts again at column A, hence the value 3 at (7, 1).
    writeRawXlsx(implicit, {{QStringLiteral("S"), worksheetXml("<row r=\"6\"><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row>")}});
    const auto book = openWorkbook(implicit);
    EXPECT_EQ(str(book->sheet(0).cell(6, 2).toString()), "2");
    EXPECT_EQ(str(book->sheet(0).cell(7, 1).toString()), "3");
}

TEST_F(ReaderRefusal, TwoSheetsOfOneNameAreRefused)
{
    const QString xlsx = file(QStringLiteral("names.xlsx"));
    // The equal names are not neighbours, so comparing each sheet with the one before it would
    // miss them. The message counts the sheets from 1.
    writeRawXlsx(xlsx, {{QStringLiteral("稳健基金"), worksheetXml({})}, {QStringLiteral("Other"), worksheetXml({})}, {QStringLiteral("稳健基金"), worksheetXml({})}});
    QString message = messageOf([&] { openWorkbook(xlsx); });
    EXPECT_TRUE(message.contains(QStringLiteral("第1个和第3个工作表同名（“稳健基金”）"))) << str(message);

    // Without regard to case, as sheets are looked up by name.
    const QString ods = file(QStringLiteral("names.ods"));
    // odsWith already supplies a table named "S", so the added "s" is the second sheet and differs
    // from it in case alone. The message quotes the name as the second sheet spells it.
    writeOds(ods, odsWith({}, {}, "<table:table table:name=\"s\"/>"));
    message = messageOf([&] { openWorkbook(ods); });
    EXPECT_TRUE(message.contains(QStringLiteral("第1个和第2个工作表同名（“s”）"))) << str(message);
    EXPECT_TRUE(message.contains(QStringLiteral("names.ods"))) << str(message);

    // Distinct names open.
    writeRawXlsx(xlsx, {{QStringLiteral("a"), worksheetXml({})}, {QStringLiteral("b"), worksheetXml({})}});
    EXPECT_EQ(openWorkbook(xlsx)->sheetCount(), 2);
}

TEST_F(ReaderRefusal, ATableTextThatDoesNotDecodeIsRefusedNamingRowAndColumn)
{
    const std::vector<DbfField> fields {{QStringLiteral("KXCODE"), 'C', 10}, {QStringLiteral("NAME"), 'C', 20}};
    const QString bad = file(QStringLiteral("bad.dbf"));
    // "ZZ" is a marker to be found again in the written bytes: plain ASCII, and part of no field
    // name or other value here.
    writeDbf(bad, QStringLiteral("LDID/77"), fields,
             {{Variant(QStringLiteral("1001")), Variant(QStringLiteral("现金"))}, {Variant(QStringLiteral("1002")), Variant(QStringLiteral("ZZ"))}});
    // A byte no GB18030 text holds, where the second record's name begins.
    QByteArray bytes = readAll(bad);
    const qsizetype at = bytes.indexOf("ZZ");
    ASSERT_GT(at, 0);
    // One byte is replaced in place, so the record keeps its length and the table its structure.
    // Nothing but the text can be the reason for the refusal.
    bytes[at] = '\xFF';
    writeAll(bad, bytes);
    QString message = messageOf([&] { openWorkbook(bad); });
    EXPECT_TRUE(message.contains(QStringLiteral("无法读取文件“bad.dbf”"))) << str(message);
    // The field names are row 1, so the second record is row 3. NAME is the second field, hence
    // column 2.
    EXPECT_TRUE(message.contains(QStringLiteral("第3行第2列"))) << str(message);
    EXPECT_TRUE(message.contains(QStringLiteral("GB18030"))) << str(message);

    // A .cpg that says UTF-8 over a GBK table.
    const QString gbk = file(QStringLiteral("gbk.dbf"));
    writeDbf(gbk, QStringLiteral("LDID/77"), fields, {{Variant(QStringLiteral("1001")), Variant(QStringLiteral("现金"))}});
    // The .cpg is matched by its base name beside the table, and what it says outranks the
    // encoding given in the table itself.
    writeAll(file(QStringLiteral("gbk.cpg")), "UTF-8");
    message = messageOf([&] { openWorkbook(gbk); });
    // The code 1001 in column 1 is ASCII and decodes as UTF-8 as well, so the first text that
    // fails is the name in column 2 of the first record, which is row 2.
    EXPECT_TRUE(message.contains(QStringLiteral("第2行第2列：文本不是有效的UTF-8编码"))) << str(message);

    // Without the wrong .cpg the same table reads.
    QFile::remove(file(QStringLiteral("gbk.cpg")));
    // Reading the table correctly now proves that its bytes were sound and that the .cpg alone
    // caused the refusal.
    EXPECT_EQ(openWorkbook(gbk)->sheet(0).cell(2, 2), Variant(QStringLiteral("现金")));
}

TEST_F(ReaderRefusal, ReasonsAreTheUsersWordsForEveryFormat)
{
    // A file whose reading fails with an input/output error, as a failing disk gives: the
    // process's own memory read from its start.
    for (const char* extension : {"csv", "xlsx", "xls", "ods", "dbf"}) {
        SCOPED_TRACE(extension);
        const QString link = file(QStringLiteral("mapping.") + QLatin1String(extension));
        // The link's name carries the extension that chooses the reader. Its target counts as an
        // ordinary file, so it is not turned away as a device, but reading at address 0 fails
        // because nothing is mapped there.
        ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), link));
        const QString message = messageOf([&] { openWorkbook(link); });
        // The expected beginning stops at the dot, since the extension changes with each pass.
        EXPECT_TRUE(message.startsWith(QStringLiteral("无法读取文件“mapping."))) << str(message);
        expectUsersWords(message);
    }

    // A damaged entry of an archive: its data no longer inflates to what its checksum says.
    const QString crc = file(QStringLiteral("crc.xlsx"));
    QByteArray rows;
    // 200 rows make the packed sheet long enough for the byte changed below to lie inside its
    // data.
    for (int r = 1; r <= 200; ++r)
        rows += "<row r=\"" + QByteArray::number(r) + "\"><c r=\"A" + QByteArray::number(r) + "\"><v>" + QByteArray::number(r * 7) + "</v></c></row>";
    writeRawXlsx(crc, {{QStringLiteral("S"), worksheetXml(rows)}});
    QByteArray bytes = readAll(crc);
    const qsizetype sheet = bytes.indexOf("xl/worksheets/sheet1.xml");
    ASSERT_GT(sheet, 0);
    // The entry's name is 24 characters long, so this is a byte 40 places past its end. The
    // exclusive or with 0x55 flips four of its bits, so the byte is sure to change whatever it
    // was.
    bytes[sheet + 24 + 40] = static_cast<char>(bytes[sheet + 24 + 40] ^ 0x55);
    writeAll(crc, bytes);
    QString message = messageOf([&] { openWorkbook(crc); });
    EXPECT_TRUE(message.contains(QStringLiteral("条目“xl/worksheets/sheet1.xml”"))) << str(message);
    expectUsersWords(message);

    // A file without an extension, and one of a type no reader reads.
    const QString bare = file(QStringLiteral("mapping"));
    // The content would pass as a CSV, so the missing extension is the one thing left to refuse.
    writeAll(bare, "kxCode\n1001\n");
    message = messageOf([&] { openWorkbook(bare); });
    EXPECT_TRUE(message.contains(QStringLiteral("文件名没有扩展名，无法判断文件类型"))) << str(message);
    // An empty extension must not be put into the wording for unsupported types, where it would
    // show as a lone dot in quotes.
    EXPECT_FALSE(message.contains(QStringLiteral("“.”"))) << str(message);
    // mapping.txt is not written by this test, so the type has to be judged from the name before
    // the file is looked for.
    message = messageOf([&] { openWorkbook(file(QStringLiteral("mapping.txt"))); });
    EXPECT_TRUE(message.contains(QStringLiteral("不支持的文件类型“.txt”"))) << str(message);
}

TEST_F(ReaderRefusal, AHugeValueIsQuotedCut)
{
    // Letters that do not pack well, so that no archive limit refuses the part first.
    QByteArray huge(5 * 1024 * 1024, 'x');
    quint32 seed = 1;
    // A fixed seed gives the same letters in every run. The product wraps around in 32 unsigned
    // bits, which is well defined, and the remainder picks a letter: the first seed becomes
    // 1103527590, which leaves 22 and so 'w'.
    for (char& c : huge)
        c = static_cast<char>('a' + (seed = seed * 1103515245u + 12345u) % 26);
    // The lambdas hold huge by reference and build their file when called, so huge must outlive
    // the loop below. Letters are neither a row number, a cell reference nor a number, so each
    // value is bad whatever its length.
    struct Case {
        const char* name;
        std::function<void(const QString&)> write;
    } cases[] = {
        {"a row number", [&](const QString& p) { writeRawXlsx(p, {{QStringLiteral("S"), worksheetXml("<row r=\"" + huge + "\"/>")}}); }},
        {"a cell reference", [&](const QString& p) { writeRawXlsx(p, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"" + huge + "\"/></row>")}}); }},
        {"a number", [&](const QString& p) { writeRawXlsx(p, {{QStringLiteral("S"), worksheetXml("<row r=\"1\"><c r=\"A1\"><v>" + huge + "</v></c></row>")}}); }},
        {"a sheet name given twice", [&](const QString& p) { writeRawXlsx(p, {{QString::fromLatin1(huge), worksheetXml({})}, {QString::fromLatin1(huge), worksheetXml({})}}); }},
        {"an .ods number", [&](const QString& p) { writeOds(p, odsWith({}, "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"" + huge + "\"/></table:table-row>")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is more than a label: ".ods" in it selects the extension and with it the
        // reader, so renaming a case can change what is tested.
        const QString path = file(QString::fromUtf8(c.name).contains(QStringLiteral(".ods")) ? QStringLiteral("huge.ods") : QStringLiteral("huge.xlsx"));
        c.write(path);
        const QString message = messageOf([&] { openWorkbook(path)->sheet(0).cell(1, 1); });
        // The value has 5,242,880 letters, so a message below 400 characters cannot hold it whole.
        // The output of a failing check is cut as well, to keep the log readable.
        EXPECT_LT(message.size(), 400) << str(message.left(400));
        // U+2026 is the ellipsis, which tells the user that the quoted value goes on.
        EXPECT_TRUE(message.contains(QChar(0x2026))) << str(message.left(400));
    }
}
