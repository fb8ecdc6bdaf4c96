// The .xls reader on hand-built workbook streams: the records other writers use, and damage.
#include "CompoundFiles.h"
#include "WriterFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/spreadsheet/readers/XlsReader.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;
namespace rec = kx::spreadsheet::biff::rec;

namespace {

// Each of these small builders appends to a fresh array and returns it, so a record body can be
// written as a sum of fields in file order. The bytes come out little-endian, low byte first:
// u16(170) gives AA 00.
QByteArray u16(quint16 v)
{
    QByteArray b;
    biff::ByteWriter(b).u16(v);
    return b;
}
QByteArray u32(quint32 v)
{
    QByteArray b;
    biff::ByteWriter(b).u32(v);
    return b;
}
QByteArray f64(double v)
{
    QByteArray b;
    biff::ByteWriter(b).f64(v);
    return b;
}
// Text with a two-byte character count in front, as FORMAT, LABEL and SST strings carry it. Sheet
// names in BOUNDSHEET have a one-byte count and go through str8 instead; mixing the two shifts
// every byte that follows.
QByteArray str16(const QString& s)
{
    QByteArray b;
    biff::appendUnicodeString(b, s, 2);
    return b;
}
QByteArray str8(const QString& s)
{
    QByteArray b;
    biff::appendUnicodeString(b, s, 1);
    return b;
}
// The body is 16 bytes, so with the four-byte record header a BOF takes 20 bytes. The damage case
// that aims an offset at 33 counts on that size. Kind 5 opens the globals, 0x10 a worksheet and
// 0x20 a chart.
QByteArray bof(quint16 version, quint16 kind)
{
    return biffRecord(rec::Bof, u16(version) + u16(kind) + u16(0) + u16(0) + u32(0) + u32(6));
}
QByteArray eof() { return biffRecord(rec::Eof, {}); }
// Only the number format index in the second field matters to these tests; the font index and the
// remaining 16 bytes stay zero. Cells refer to an XF by its position among the XF records, so the
// order of the calls is what gives each one its number.
QByteArray xf(quint16 format) { return biffRecord(rec::Xf, u16(0) + u16(format) + QByteArray(16, '\0')); }
// Puts the row, column and XF index that open a single-cell record before the part that differs by
// record type. Row and column count from 0 here but from 1 in Sheet::cell, so a cell written at
// (3, 0) is looked up at (4, 1).
QByteArray cell(quint16 id, int row, int col, int xfIndex, const QByteArray& rest)
{
    return biffRecord(id, u16(row) + u16(col) + u16(xfIndex) + rest);
}

// A workbook stream: globals, then the worksheets, with the BOUNDSHEET offsets filled in.
struct BookBuilder {
    QByteArray globals; // records after the BOF and before the BOUNDSHEETs
    QByteArray sst; // records after the BOUNDSHEETs
    struct SheetSpec {
        QString name;
        // Written as the last byte before the name in BOUNDSHEET: 0 is a worksheet, 2 a chart
        // sheet.
        quint8 kind = 0;
        QByteArray records;
    };
    std::vector<SheetSpec> sheets;

    // Each BOUNDSHEET holds the absolute stream position of its sheet, yet the positions depend on
    // how long the BOUNDSHEETs are. Their length does not depend on the offset values, so they are
    // built once with zeros to be measured and again with the real offsets.
    QByteArray build() const
    {
        // Needs one offset per sheet, since it indexes offsets by sheet number; the measuring call
        // therefore passes a vector of zeros of the same size.
        auto boundsheets = [&](const std::vector<quint32>& offsets) {
            QByteArray b;
            for (std::size_t i = 0; i < sheets.size(); ++i)
                b += biffRecord(rec::BoundSheet, u32(offsets[i]) + QByteArray(1, '\0') + QByteArray(1, char(sheets[i].kind)) + str8(sheets[i].name));
            return b;
        };
        const QByteArray head = bof(0x0600, 5) + globals;
        const QByteArray tail = sst + eof();
        // Where the first worksheet's BOF will stand. For one sheet named "S" and no extra records
        // that is 20 bytes of BOF, 13 of BOUNDSHEET and 4 of EOF, so 37.
        quint32 at = static_cast<quint32>(head.size() + boundsheets(std::vector<quint32>(sheets.size())).size() + tail.size());
        std::vector<quint32> offsets;
        QByteArray body;
        for (const SheetSpec& s : sheets) {
            // Taken before the sheet is appended, so it points at the sheet's own BOF and not past
            // its EOF.
            offsets.push_back(at + static_cast<quint32>(body.size()));
            body += bof(0x0600, 0x10) + s.records + eof();
        }
        // The same four parts that were measured above; anything added here must also be added to
        // the starting offset, or every BOUNDSHEET points at the wrong place.
        return head + boundsheets(offsets) + tail + body;
    }
};

class XlsReaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Wraps the stream in a compound file in the test's temporary directory and returns its path.
    // Loops may reuse one file name, as each case is read before the next is written. Another
    // stream name gives a well-formed container that has no workbook in it.
    QString write(const QByteArray& stream, const char* name = "t.xls", const char* streamName = "Workbook")
    {
        const QString path = dir.filePath(QString::fromUtf8(name));
        writeCompoundFile(path, streamName, stream);
        return path;
    }
};

} // namespace

TEST_F(XlsReaderTest, ReadsTheRecordsOtherWritersUse)
{
    BookBuilder b;
    b.globals = biffRecord(rec::Format, u16(170) + str16("yyyy/m/d;@")) + biffRecord(rec::Format, u16(171) + str16("\"Year\" 0.00")) + biffRecord(rec::Format, u16(172) + str16("[Red]0.00;[Blue]-0.00"));
    // Fifteen plain XFs take the indices 0 to 14, so the styles under test start at 15.
    for (int i = 0; i < 15; ++i)
        b.globals += xf(0);
    b.globals += xf(0) /*15 General*/ + xf(14) /*16 built-in date*/ + xf(170) /*17 custom date*/ + xf(171) /*18 quoted letters*/ + xf(172) /*19 colours*/ + xf(58) /*20 CJK date*/;
    // The two counts are total uses and distinct strings; the strings follow and are addressed
    // from 0 by LABELSST.
    b.sst = biffRecord(rec::Sst, u32(2) + u32(2) + str16("共享") + str16("second"));

    QByteArray s;
    // The row and column ends are exclusive: rows 0 to 11 and columns 0 to 5, more than the cells
    // below fill.
    s += biffRecord(rec::Dimensions, u32(0) + u32(12) + u16(0) + u16(6) + u16(0));
    s += cell(rec::LabelSst, 0, 0, 15, u32(0));
    s += cell(rec::LabelSst, 0, 1, 15, u32(1));
    s += cell(rec::Label, 1, 0, 15, str16(QString::fromUtf8("标签")));
    // RSTRING: a label with formatting runs after the text.
    s += cell(rec::RString, 1, 1, 15, str16("rich") + u16(1) + u16(0) + u16(0));
    // MULRK: integer, x100 integer, double upper bits, in three cells of row 2.
    s += biffRecord(rec::MulRk, u16(2) + u16(0) + u16(15) + u32((7u << 2) | 2u) + u16(15) + u32((1234u << 2) | 3u) + u16(15) + u32(0x3FF00000u) + u16(2));
    s += cell(rec::Number, 3, 0, 16, f64(45322)); // 2024-01-31 in a built-in date style
    s += cell(rec::Number, 3, 1, 17, f64(45322.5)); // custom date style with time
    s += cell(rec::Number, 3, 2, 18, f64(45322)); // letters only inside quotes: a number
    s += cell(rec::Number, 3, 3, 19, f64(2.5)); // colours in brackets: a number
    s += cell(rec::Number, 3, 4, 20, f64(45322)); // CJK built-in date
    // FORMULA with its cached results.
    auto formula = [&](int col, const QByteArray& result) {
        return cell(rec::Formula, 4, col, 15, result + u16(0) + u32(0) + u16(0));
    };
    s += formula(0, f64(42.5));
    // Text does not fit in the result, so it comes in a later STRING record. The reader has to
    // remember this cell until then, even with the shared formula record in between.
    s += formula(1, QByteArray("\x00\x00\x00\x00\x00\x00\xff\xff", 8));
    s += biffRecord(0x04BC, QByteArray(10, '\0')); // shared formula between FORMULA and STRING
    s += biffRecord(rec::String, str16(QString::fromUtf8("公式文本")));
    s += formula(2, QByteArray("\x01\x00\x01\x00\x00\x00\xff\xff", 8));
    s += formula(3, QByteArray("\x02\x00\x07\x00\x00\x00\xff\xff", 8));
    s += formula(4, QByteArray("\x03\x00\x00\x00\x00\x00\xff\xff", 8));
    // A value byte and then a flag: 01 00 is the Boolean true, while 2A 01 on the next cell is an
    // error code, read as "#N/A".
    s += cell(rec::BoolErr, 5, 0, 15, QByteArray("\x01\x00", 2));
    s += cell(rec::BoolErr, 5, 1, 15, QByteArray("\x2a\x01", 2));
    // A chart embedded in the worksheet: its own BOF..EOF, whose records are not cells.
    s += bof(0x0600, 0x20) + cell(rec::Number, 0, 0, 15, f64(99)) + eof();
    s += cell(rec::Blank, 8, 2, 15, {});
    // One record for several blanks: row 9, first column 1, three XF indices, last column 3.
    s += biffRecord(rec::MulBlank, u16(9) + u16(1) + u16(15) + u16(15) + u16(15) + u16(3));

    b.sheets.push_back({QString::fromUtf8("数据"), 0, s});
    b.sheets.push_back({"Chart1", 2, {}}); // a chart sheet: not a worksheet
    b.sheets.push_back({"Empty", 0, {}});

    const auto book = openXlsWorkbook(write(b.build()));
    // Three sheets were written, but the chart sheet does not count, which makes "Empty" the sheet
    // with index 1.
    ASSERT_EQ(book->sheetCount(), 2);
    const Sheet& sh = book->sheet(0);
    EXPECT_EQ(sh.name(), QString::fromUtf8("数据"));
    // The embedded chart also holds a NUMBER at row 0, column 0. Had its records been taken for
    // cells, 99 would stand here.
    EXPECT_EQ(sh.cell(1, 1), Variant(QString::fromUtf8("共享")));
    EXPECT_EQ(sh.cell(1, 2), Variant("second"));
    EXPECT_EQ(sh.cell(2, 1), Variant(QString::fromUtf8("标签")));
    EXPECT_EQ(sh.cell(2, 2), Variant("rich"));
    // In an RK value bit 1 marks an integer, bit 0 a value to divide by 100, and the upper 30 bits
    // are the number. So (7 << 2) | 2 is 7, (1234 << 2) | 3 is 12.34, and 0x3FF00000 with both
    // bits clear is the upper half of the double 1.0.
    EXPECT_EQ(sh.cell(3, 1), Variant(7.0));
    EXPECT_EQ(sh.cell(3, 2), Variant(12.34));
    EXPECT_EQ(sh.cell(3, 3), Variant(1.0));
    EXPECT_EQ(sh.cell(4, 1), Variant(DateTime(QDate(2024, 1, 31))));
    // The fraction of a serial number is the part of the day gone by: .5 is noon, 12 * 3600 * 1000
    // milliseconds.
    EXPECT_EQ(sh.cell(4, 2), Variant(DateTime(QDate(2024, 1, 31), 12 * 3600 * 1000)));
    EXPECT_EQ(sh.cell(4, 3), Variant(45322.0));
    EXPECT_EQ(sh.cell(4, 4), Variant(2.5));
    EXPECT_EQ(sh.cell(4, 5), Variant(DateTime(QDate(2024, 1, 31))));
    EXPECT_EQ(sh.cell(5, 1), Variant(42.5));
    EXPECT_EQ(sh.cell(5, 2), Variant(QString::fromUtf8("公式文本")));
    EXPECT_EQ(sh.cell(5, 3), Variant(true));
    EXPECT_EQ(sh.cell(5, 4), Variant("#DIV/0!"));
    // A formula whose result is empty text gives an empty string, not a null value.
    EXPECT_EQ(sh.cell(5, 5), Variant(QString()));
    EXPECT_EQ(sh.cell(6, 1), Variant(true));
    EXPECT_EQ(sh.cell(6, 2), Variant("#N/A"));
    // Inside the MULBLANK range: a cell with a format but no content is null, just like the ones
    // outside the used range and at row 0 below.
    EXPECT_TRUE(sh.cell(10, 3).isNull());
    EXPECT_TRUE(sh.cell(99, 99).isNull());
    EXPECT_TRUE(sh.cell(0, 1).isNull());
    // Used range: DIMENSIONS says 12 rows x 6 columns, the blanks reach row 10 column 4.
    EXPECT_EQ(sh.firstRow(), 1);
    EXPECT_EQ(sh.rowCount(), 12);
    EXPECT_EQ(sh.firstColumn(), 1);
    EXPECT_EQ(sh.columnCount(), 6);

    EXPECT_EQ(book->sheet(1).name(), QStringLiteral("Empty"));
    // No cells and no DIMENSIONS record leave the used range empty.
    EXPECT_EQ(book->sheet(1).rowCount(), 0);
    EXPECT_THROW(book->sheet(2), Exception);
}

// Writers redefine built-in indices with FORMAT records (one numbers its own codes from 50
// up): the code in the file decides, the built-in table only covers an index without one.
TEST_F(XlsReaderTest, FormatRecordsDecideDatesAlsoForBuiltInIndices)
{
    // One cell per case: a number format index, the code the file gives for it, the stored number
    // and the value that should be read.
    struct Case {
        quint16 index;
        const char* code; // nullptr: no FORMAT record for the index
        double value;
        Variant expected;
    };
    // Serial number 45292 in the 1900 date system.
    const DateTime newYear(QDate(2024, 1, 1));
    const DateTime newYearNoon(QDate(2024, 1, 1), 12 * 3600 * 1000);
    // The cases cover built-in date indices redefined as number formats, indices redefined with
    // date codes, and indices without a FORMAT record. A time-only code such as "hh:mm" still
    // yields the full date and time of the serial number.
    const Case cases[] = {
        {14, "0.00", 1002, Variant(1002.0)},
        {50, "0000", 1002, Variant(1002.0)},
        {51, "00000000", 1234, Variant(1234.0)},
        {52, "yyyy/mm/dd", 45292.5, Variant(newYearNoon)},
        {53, "General", 7, Variant(7.0)},
        {54, "@", 8, Variant(8.0)},
        {55, "#,##0.00", 9.5, Variant(9.5)},
        {56, "yyyy\"年\"m\"月\"d\"日\"", 45292, Variant(newYear)},
        {57, "0", 20240101, Variant(20240101.0)},
        {58, "hh:mm", 45292.5, Variant(newYearNoon)},
        {22, nullptr, 45292.5, Variant(newYearNoon)},
        {31, nullptr, 45292, Variant(newYear)},
        {1, nullptr, 45292, Variant(45292.0)},
    };
    BookBuilder b;
    for (const Case& c : cases) {
        if (c.code)
            b.globals += biffRecord(rec::Format, u16(c.index) + str16(QString::fromUtf8(c.code)));
    }
    for (int i = 0; i < 15; ++i)
        b.globals += xf(0);
    QByteArray s;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Case i gets XF 15 + i and row i. Case 3, for example, has format index 52, uses XF 18
        // and is read back at cell(4, 1).
        b.globals += xf(cases[i].index);
        s += cell(rec::Number, static_cast<int>(i), 0, 15 + static_cast<int>(i), f64(cases[i].value));
    }
    b.sheets.push_back({"Formats", 0, s});

    const auto book = openXlsWorkbook(write(b.build()));
    const Sheet& sh = book->sheet(0);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sh.cell(static_cast<int>(i) + 1, 1), cases[i].expected)
            << "index " << cases[i].index << " code " << (cases[i].code ? cases[i].code : "(none)");
}

TEST_F(XlsReaderTest, UsedRangeCountsFormattedBlanksAndStartsWhereTheCellsStart)
{
    BookBuilder b;
    for (int i = 0; i < 16; ++i)
        b.globals += xf(0);
    b.sst = biffRecord(rec::Sst, u32(0) + u32(0));
    // There is no DIMENSIONS record, so the range comes from the cells alone. Rows 2 to 104 and
    // columns 1 to 3 become first row 3 with 103 rows and first column 2 with 3 columns. The blank
    // sets the left edge and the last row, the number the top row and the right edge.
    QByteArray s = cell(rec::Number, 2, 3, 15, f64(1)) + cell(rec::Blank, 104, 1, 15, {});
    b.sheets.push_back({"S", 0, s});
    const auto book = openXlsWorkbook(write(b.build()));
    const Sheet& sh = book->sheet(0);
    EXPECT_EQ(sh.firstRow(), 3);
    EXPECT_EQ(sh.rowCount(), 103);
    EXPECT_EQ(sh.firstColumn(), 2);
    EXPECT_EQ(sh.columnCount(), 3);
}

TEST_F(XlsReaderTest, DateSystem1904ShiftsDates)
{
    BookBuilder b;
    // The value 1 selects the 1904 date system, whose serial numbers are 1462 lower for the same
    // day.
    b.globals = biffRecord(rec::DateMode, u16(1));
    for (int i = 0; i < 15; ++i)
        b.globals += xf(0);
    b.globals += xf(14);
    b.sst = biffRecord(rec::Sst, u32(0) + u32(0));
    // Stores 43860, which the 1900 system would show about four years too early.
    b.sheets.push_back({"S", 0, cell(rec::Number, 0, 0, 15, f64(45322 - 1462))});
    const auto book = openXlsWorkbook(write(b.build()));
    EXPECT_EQ(book->sheet(0).cell(1, 1), Variant(DateTime(QDate(2024, 1, 31))));
}

TEST_F(XlsReaderTest, SstStringsSplitAcrossContinueRecordsChangeWidthMidString)
{
    // "ab" in 8-bit characters, continued as UTF-16 "汉字" with a fresh option byte.
    QByteArray first = u32(1) + u32(1) + u16(4) + QByteArray(1, '\0') + "ab";
    QByteArray utf16;
    for (QChar c : QString::fromUtf8("汉字"))
        utf16 += u16(c.unicode());
    // The leading 01 is the fresh option byte and not text: the rest is two bytes per character.
    // The count of 4 in the first record covers both halves, so after "ab" two characters are
    // still due.
    const QByteArray cont = QByteArray(1, '\x01') + utf16;
    BookBuilder b;
    for (int i = 0; i < 16; ++i)
        b.globals += xf(0);
    // CONTINUE has to follow the SST directly, because it extends whatever record stands before
    // it.
    b.sst = biffRecord(rec::Sst, first) + biffRecord(rec::Continue, cont);
    b.sheets.push_back({"S", 0, cell(rec::LabelSst, 0, 0, 15, u32(0))});
    const auto book = openXlsWorkbook(write(b.build()));
    EXPECT_EQ(book->sheet(0).cell(1, 1), Variant(QString::fromUtf8("ab汉字")));
}

namespace {

struct DamageCase {
    const char* name;
    std::function<QByteArray()> stream; // empty function: not a compound file at all
    // A UTF-8 fragment that the exception's message must contain.
    const char* reason;
};

// Sixteen XFs make index 15, the one the cells in the damage cases use, a valid style. The damage
// is then the sole reason for an error.
QByteArray goodGlobals()
{
    QByteArray g;
    for (int i = 0; i < 16; ++i)
        g += xf(0);
    return g;
}

// A complete workbook with one worksheet "S", damaged only through what the caller passes in. The
// default shared-string table is present but empty, so any LABELSST index into it is out of range.
QByteArray withSheet(const QByteArray& sheetRecords, const QByteArray& sst = biffRecord(rec::Sst, u32(0) + u32(0)))
{
    BookBuilder b;
    b.globals = goodGlobals();
    b.sst = sst;
    b.sheets.push_back({"S", 0, sheetRecords});
    return b.build();
}

} // namespace

TEST_F(XlsReaderTest, DamagedFilesRaiseAnErrorNamingTheFileAndTheReason)
{
    // The cases run from the outside in: the stream's first record, record headers and lengths,
    // strings, cell records, and last the worksheet offsets. Each one has a single defect, so that
    // the reason in the message can be checked.
    const std::vector<DamageCase> cases = {
        {"empty stream", [] { return QByteArray(); }, "BOF"},
        {"old format", [] { return bof(0x0500, 5) + eof(); }, "旧版"},
        {"encrypted", [] { return bof(0x0600, 5) + biffRecord(rec::FilePass, QByteArray(6, '\0')) + eof(); }, "加密"},
        {"header cut", [] { return bof(0x0600, 5) + QByteArray("\x31\x00", 2); }, "截断"},
        {"length past the end", [] { return bof(0x0600, 5) + QByteArray("\x31\x00\x64\x00xyz", 7); }, "截断"},
        {"globals without EOF", [] { return bof(0x0600, 5) + goodGlobals(); }, "截断"},
        {"string longer than its record",
         [] { return withSheet({}, biffRecord(rec::Sst, u32(1) + u32(1) + u16(50) + QByteArray(1, '\0') + "short")); },
         "字符串"},
        {"UTF-16 character split at a record boundary",
         [] {
             // The count promises two 16-bit characters, but the first record ends after one byte
             // of the first. CONTINUE begins with its own option byte, so the halves of a
             // character cannot simply be joined across the boundary.
             return withSheet({}, biffRecord(rec::Sst, u32(1) + u32(1) + u16(2) + QByteArray(1, '\x01') + "a") + biffRecord(rec::Continue, QByteArray("\x01\x61\x00\x62\x00", 5)));
         },
         "字符串"},
        {"shared string index out of range", [] { return withSheet(cell(rec::LabelSst, 0, 0, 15, u32(5))); }, "共享字符串"},
        {"record too short", [] { return withSheet(biffRecord(rec::Number, u16(0) + u16(0))); }, "太短"},
        {"worksheet without EOF",
         [] {
             QByteArray s = withSheet(cell(rec::Number, 0, 0, 15, f64(1)));
             // The worksheet is the last thing in the stream, so these four bytes are exactly its
             // EOF record.
             s.chop(4);
             return s;
         },
         "截断"},
        {"worksheet offset beyond the stream",
         [] {
             // The two zero bytes between offset and name are the visibility and the sheet kind,
             // so this is an ordinary visible worksheet apart from its position.
             return bof(0x0600, 5) + goodGlobals() + biffRecord(rec::BoundSheet, u32(100000) + QByteArray(2, '\0') + str8("S")) + eof();
         },
         "位置"},
        {"worksheet offset not at a BOF",
         [] {
             // Points at the globals' EOF record (after the 20-byte BOF and this 13-byte record).
             return bof(0x0600, 5) + biffRecord(rec::BoundSheet, u32(33) + QByteArray(2, '\0') + str8("S")) + eof();
         },
         "位置"},
    };
    for (const DamageCase& c : cases) {
        const QString path = write(c.stream(), "damaged.xls");
        try {
            // Reaching the next line means that no error was raised. An exception of another type
            // is not caught here and fails the test as well.
            openXlsWorkbook(path);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Exception& e) {
            // The message starts with the bare file name, without the directory, followed by the
            // reason.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法读取文件“damaged.xls”："))) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.reason))) << c.name << ": " << e.message().toStdString();
        }
    }
}

TEST_F(XlsReaderTest, FilesThatAreNoWorkbookAtAll)
{
    const QString text = dir.filePath("text.xls");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("name,amount\n001,1.00\n");
    // Closed before the reader opens the same path, so that the text has left the buffer and is on
    // disk.
    f.close();
    // A sound compound file whose only stream has another name: the failure must come from the
    // search for the workbook stream, not from the container.
    const QString other = write(bof(0x0600, 5) + eof(), "other.xls", "WordDocument");
    const QString missing = dir.filePath("missing.xls");
    const std::vector<std::pair<QString, const char*>> cases = {
        {text, "OLE"}, {other, "工作簿数据流"}, {missing, "不存在"}};
    for (const auto& [path, reason] : cases) {
        try {
            openXlsWorkbook(path);
            ADD_FAILURE() << path.toStdString() << ": no error";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QFileInfo(path).fileName())) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(reason))) << e.message().toStdString();
        }
    }
}

TEST_F(XlsReaderTest, EveryTruncationOfAWrittenStreamFailsCleanlyOrReadsAPrefix)
{
    const QString good = dir.filePath("good.xls");
    writeReport(good, "S", QString::fromUtf8("标题"), typedReport());
    const QByteArray stream = readCompoundStream(good, "Workbook");
    // Makes sure that the loop below has something to cut.
    ASSERT_GT(stream.size(), 100);
    // Starts with the empty stream and moves in steps of 7 bytes, so the cuts fall inside record
    // headers as well as record bodies without writing a file for every length.
    for (qsizetype cut = 0; cut < stream.size(); cut += 7) {
        const QString path = write(stream.left(cut), "cut.xls");
        EXPECT_THROW(openXlsWorkbook(path), Exception) << "cut at " << cut;
    }
    // The counterpart to the loop: the same stream, wrapped the same way but uncut, opens. The
    // errors above are therefore due to the cuts and not to the wrapping.
    EXPECT_NO_THROW(openXlsWorkbook(write(stream, "whole.xls")));
}
