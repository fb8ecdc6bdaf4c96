/*
 * Checks how dBase tables come out as workbooks: a table is written with writeDbf, opened through
 * openWorkbook and compared cell by cell. The code page declared in the table decides how names
 * and texts are decoded, which is tested both through whole files and on dbfCodePageName alone.
 * Damaged files are made by changing bytes of a good table, and the error message must then name
 * the file and the reason.
 */
#include "platform/spreadsheet/readers/DbfReader.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

using DbfReader = ReaderTest;

namespace {

// Name, type letter and width, with the decimals for the number field. The widths add up to 81
// bytes, and a record has one more for its deletion mark.
const std::vector<DbfField> Fields = {
    {QStringLiteral("KMDM"), 'C', 20},
    {QStringLiteral("名称"), 'C', 40},
    {QStringLiteral("JE"), 'N', 12, 2},
    {QStringLiteral("BZ"), 'L', 1},
    {QStringLiteral("RQ"), 'D', 8},
};

} // namespace

// The same three records are read under three declarations that must all decode as Chinese,
// including none at all. The last argument of writeDbf lists the records to mark as deleted,
// counted from 0, so {1} is the one named "gone".
TEST_F(DbfReader, FieldNamesInRowOneAndRecordsBelowInTheTablesCodePage)
{
    for (const QString& codePage : {QStringLiteral("LDID/77"), QString(), QStringLiteral("936")}) {
        // The lengths of the declarations are 7, 0 and 3, which gives each round a file of its
        // own.
        const QString path = file(QStringLiteral("kmdz%1.dbf").arg(codePage.size()));
        writeDbf(path, codePage, Fields,
                 {{QStringLiteral("1001"), QStringLiteral("库存现金"), 1234.5, true, DateTime::fromCivil(2024, 12, 31)},
                  {QStringLiteral("gone"), QStringLiteral("删除"), 1.0, false, Variant()},
                  {QStringLiteral("1002"), QStringLiteral("银行存款“工行”"), Variant(), false, Variant()}},
                 {1});
        const auto book = openWorkbook(path);
        ASSERT_EQ(book->sheetCount(), 1);
        const Sheet& s = book->sheet(0);
        // A table has no sheet name of its own, so the sheet takes the file's name without its
        // extension.
        EXPECT_EQ(str(s.name()), str(QFileInfo(path).completeBaseName()));
        EXPECT_EQ(str(s.cell(1, 1).toString()), "KMDM");
        EXPECT_EQ(str(s.cell(1, 2).toString()), "名称") << str(codePage);
        EXPECT_EQ(str(s.cell(2, 1).toString()), "1001");
        EXPECT_EQ(str(s.cell(2, 2).toString()), "库存现金") << str(codePage);
        EXPECT_EQ(s.cell(2, 3), Variant(1234.5));
        EXPECT_EQ(s.cell(2, 4), Variant(true));
        // The type is checked first, because a plain text cell could give the same string.
        ASSERT_EQ(s.cell(2, 5).type(), Variant::Type::DateTime);
        EXPECT_EQ(str(s.cell(2, 5).toString()), "2024-12-31");
        // The deleted record is left out: the next record follows at once.
        EXPECT_EQ(str(s.cell(3, 1).toString()), "1002");
        EXPECT_EQ(str(s.cell(3, 2).toString()), "银行存款“工行”");
        // A number or date left blank reads as Null, while the logical field keeps its false.
        EXPECT_TRUE(s.cell(3, 3).isNull());
        EXPECT_EQ(s.cell(3, 4), Variant(false));
        EXPECT_TRUE(s.cell(3, 5).isNull());
        // The row of field names plus the two records that are not deleted.
        EXPECT_EQ(s.rowCount(), 3);
        EXPECT_EQ(s.columnCount(), 5);
    }
}

// A missing, empty or Chinese declaration gives GB18030, whether written as a driver id, a bare
// number or a name. Other code pages get a CP name, so "ANSI 1251" becomes "CP1251". UTF-8 gives
// an empty name.
TEST_F(DbfReader, CodePageNames)
{
    struct Case {
        const char* declared;
        const char* expected;
    } cases[] = {
        {nullptr, "GB18030"},
        {"", "GB18030"},
        {"LDID/77", "GB18030"},
        {"LDID/122", "GB18030"},
        {"LDID/87", "GB18030"},
        {"LDID/3", "CP1252"},
        {"LDID/120", "CP950"},
        {"UTF-8", ""},
        {"936", "GB18030"},
        {"ANSI 1251", "CP1251"},
        {"cp1252", "CP1252"},
        {"GBK", "GB18030"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dbfCodePageName(c.declared).toStdString(), c.expected) << (c.declared ? c.declared : "null");
}

TEST_F(DbfReader, AUtf8TableIsReadAsUtf8)
{
    const QString path = file(QStringLiteral("utf8.dbf"));
    writeDbf(path, QStringLiteral("UTF-8"), {{QStringLiteral("NAME"), 'C', 30}}, {{QStringLiteral("応接室 ü")}});
    // The workbook is a temporary that lives to the end of the statement, so the text has to be
    // taken from the cell within it.
    EXPECT_EQ(str(openWorkbook(path)->sheet(0).cell(2, 1).toString()), "応接室 ü");
}

TEST_F(DbfReader, DamagedTablesNameTheFileAndTheReason)
{
    const QString good = file(QStringLiteral("good.dbf"));
    writeDbf(good, QStringLiteral("LDID/77"), Fields,
             {{QStringLiteral("1001"), QStringLiteral("现金"), 1.0, true, DateTime::fromCivil(2024, 1, 1)},
              {QStringLiteral("1002"), QStringLiteral("银行"), 2.0, true, DateTime::fromCivil(2024, 1, 2)}});
    QFile in(good);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    // Stores the changed bytes under the given name and returns the path. The file is closed when
    // the lambda ends, so the data is complete before the workbook is opened.
    auto write = [&](const char* name, const QByteArray& data) {
        const QString path = file(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return path;
    };
    QByteArray badHeader = bytes;
    // Bytes 8 and 9 hold the header length, low byte first, so both are set to make it exactly 5.
    badHeader[8] = 5; // header length below the minimum
    badHeader[9] = 0;
    QByteArray wideFields = bytes;
    // Bytes 10 and 11 hold the record length. It becomes 3, while the first field alone takes 20
    // bytes.
    wideFields[10] = 3; // record length shorter than its fields
    wideFields[11] = 0;
    // Twenty bytes are less than the fixed 32-byte start of a table header. Cutting 30 bytes off
    // the end leaves the header whole but breaks into the last record of 82 bytes.
    struct Case {
        QString path;
        const char* reason;
    } cases[] = {
        {file(QStringLiteral("missing.dbf")), "文件不存在"},
        {write("short.dbf", bytes.left(20)), "文件头不完整"},
        {write("truncated.dbf", bytes.left(bytes.size() - 30)), "文件已截断"},
        {write("badheader.dbf", badHeader), "文件头已损坏"},
        {write("widefields.dbf", wideFields), "超过记录长度"},
    };
    for (const Case& c : cases) {
        const QString message = messageOf([&] { openWorkbook(c.path); });
        // Only the file name is looked for, so the message may give it with or without its folder.
        EXPECT_TRUE(message.contains(QFileInfo(c.path).fileName())) << str(message);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << str(message);
    }
}
