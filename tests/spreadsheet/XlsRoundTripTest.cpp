// .xls files written by XlsWriter, read back cell by cell by our reader, xlrd, FreeXL and
// LibreOffice, and their structure checked through an independent compound-file reader.
#include "CompoundFiles.h"
#include "IndependentReaders.h"
#include "WriterFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/biff/BiffRecords.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "platform/spreadsheet/readers/XlsReader.h"

#include <QDir>
#include <algorithm>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

constexpr int MaxStringCharsForTest = 32767; // the longest text a cell holds

class XlsRoundTrip : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Builds the path without creating a file. The name is taken as UTF-8 because one test uses a
    // Chinese file name.
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
};

// The cells of an independent reader's sheet against the rows written, starting at row0.
void expectRows(const ReadSheet& sheet, int row0, const std::vector<VariantArray>& rows, const char* reader,
                bool (*skip)(const Variant&) = nullptr)
{
    // Goes by the rows written, not by the cells the reader found. Extra cells go unnoticed here,
    // so tests that care about the sheet's extent check row counts separately.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (skip && skip(rows[r][c]))
                continue;
            // A reader may have no entry for a cell at all. The default cell then takes its place,
            // and differs() decides whether that is an acceptable reading of the value written.
            const ReadCell* cell = sheet.at(row0 + static_cast<int>(r), static_cast<int>(c));
            ReadCell empty;
            const QString why = differs(cell ? *cell : empty, rows[r][c]);
            EXPECT_TRUE(why.isEmpty()) << reader << " row " << r << " column " << c << ": " << why.toStdString();
        }
}

// The same comparison through our own interface, which counts from 1: the first data row under a
// title and a header is 3 here but 2 in expectRows.
void expectOurRows(const Sheet& sheet, int row1, const std::vector<VariantArray>& rows)
{
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // Only the value is filled in, since that is all Sheet::cell gives; the format and
            // bold checks go through xlrd.
            ReadCell cell {sheet.cell(row1 + static_cast<int>(r), static_cast<int>(c) + 1), {}, false};
            const QString why = differs(cell, rows[r][c]);
            EXPECT_TRUE(why.isEmpty()) << "our reader row " << r << " column " << c << ": " << why.toStdString();
        }
}

// Consecutive characters make a lost, doubled or shifted one visible, which a single repeated
// character would not. The run starts again after 20,000, so from 0x4E00 it ends at 0x9C1F, and
// from 0x6C49 it also stays below the surrogates at 0xD800.
QString repeated(char16_t first, int count)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s.append(QChar(static_cast<char16_t>(first + i % 20000)));
    return s;
}

// Writes two text columns with a header row but no title. The data therefore starts at row 2 for
// our reader and at row 1, counted from 0, for the others.
void writeRows(const QString& file, const std::vector<VariantArray>& rows)
{
    auto writer = createSheetWriter(file);
    writer->begin(QString::fromUtf8("字符串"), QString(), {"a", "b"},
                  {{ColumnFormat::Kind::Text, 0, 20}, {ColumnFormat::Kind::Text, 0, 20}});
    for (const VariantArray& row : rows)
        writer->addRow(row);
    // The file is complete only after finish(), so it has to come before any reader opens the
    // path.
    writer->finish();
}

} // namespace

TEST_F(XlsRoundTrip, TypedCellsReadBackByAllThreeReaders)
{
    const TypedReport report = typedReport();
    const QString file = path("凭证.xls");
    writeReport(file, QString::fromUtf8("凭证"), QString::fromUtf8("凭证数据导出"), report);

    const auto ours = openXlsWorkbook(file);
    ASSERT_EQ(ours->sheetCount(), 1);
    const Sheet& sheet = ours->sheet(0);
    EXPECT_EQ(sheet.name(), QString::fromUtf8("凭证"));
    EXPECT_EQ(sheet.cell(1, 1), Variant(QString::fromUtf8("凭证数据导出")));
    for (std::size_t c = 0; c < report.headers.size(); ++c)
        EXPECT_EQ(sheet.cell(2, static_cast<int>(c) + 1), Variant(report.headers[c]));
    // Row 1 is the title and row 2 the header.
    expectOurRows(sheet, 3, report.rows);
    EXPECT_EQ(sheet.firstRow(), 1);
    EXPECT_EQ(sheet.rowCount(), 2 + static_cast<int>(report.rows.size()));
    EXPECT_EQ(sheet.columnCount(), static_cast<int>(report.columns.size()));

    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    EXPECT_EQ(xlrd[0].name, QString::fromUtf8("凭证"));
    expectRows(xlrd[0], 2, report.rows, "xlrd");
    // Title merged over all columns, title and header bold; formats as the columns ask.
    ASSERT_EQ(xlrd[0].merged.size(), 1u);
    // First row, end row, first column, end column, with both ends exclusive: {0, 1, 0, n} is row
    // 0 across all n columns.
    EXPECT_EQ(xlrd[0].merged[0], (std::vector<int> {0, 1, 0, static_cast<int>(report.columns.size())}));
    EXPECT_TRUE(xlrd[0].at(0, 0)->bold);
    EXPECT_TRUE(xlrd[0].at(1, 3)->bold);
    EXPECT_FALSE(xlrd[0].at(2, 0)->bold);
    EXPECT_EQ(xlrd[0].at(2, 2)->format, "0.00");
    EXPECT_EQ(xlrd[0].at(2, 3)->format, "0.000000");
    EXPECT_EQ(xlrd[0].at(2, 5)->format, "yyyy-mm-dd");
    EXPECT_EQ(xlrd[0].at(2, 6)->format, "yyyy-mm-dd hh:mm:ss");
    // Widths in 1/256 of a character.
    EXPECT_EQ(xlrd[0].widths[1], 30 * 256);

    const auto freexl = readWithFreeXl(file);
    ASSERT_EQ(freexl.size(), 1u);
    EXPECT_EQ(freexl[0].name, QString::fromUtf8("凭证"));
    EXPECT_EQ(freexl[0].at(0, 0)->value, Variant(QString::fromUtf8("凭证数据导出")));
    // FreeXL reads Booleans as numbers or not at all, and its date arithmetic goes wrong in the
    // year 9999: compare the rest.
    std::vector<VariantArray> forFreeXl = report.rows;
    // The Booleans are the last column of the report, so dropping the last value of each row
    // removes them without moving the other columns.
    for (VariantArray& row : forFreeXl)
        row.pop_back();
    // The lambda captures nothing, which lets it convert to the plain function pointer that
    // expectRows takes.
    expectRows(freexl[0], 2, forFreeXl, "FreeXL", [](const Variant& v) {
        return v.type() == Variant::Type::DateTime && v.toDateTime().date().year() == 9999;
    });
    // Row 5 is the fourth data row and column 5 a date. This asks only that FreeXL finds some
    // value there, whatever its date arithmetic makes of it.
    EXPECT_FALSE(freexl[0].at(5, 5)->value.isNull());
}

TEST_F(XlsRoundTrip, NoTitleAndNoHeaderStartsWithData)
{
    TypedReport report = typedReport();
    // With neither title nor header the data moves up to the first row: row 1 for our reader, row
    // 0 for xlrd. The empty sheet name passed below is replaced by "Sheet1".
    report.headers.clear();
    const QString file = path("plain.xls");
    writeReport(file, QString(), QString(), report);
    const auto ours = openXlsWorkbook(file);
    EXPECT_EQ(ours->sheet(0).name(), QStringLiteral("Sheet1"));
    expectOurRows(ours->sheet(0), 1, report.rows);
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    EXPECT_TRUE(xlrd[0].merged.empty());
    expectRows(xlrd[0], 0, report.rows, "xlrd");
}

TEST_F(XlsRoundTrip, NumbersKeepEveryBitWhetherStoredAsRkOrNumber)
{
    // An RK value holds a 30-bit signed integer, such an integer divided by 100, or a double whose
    // low 34 bits are zero. The list sits on those limits: 536870911 is the largest such integer
    // and 536870912 one past it, 12.34 can be stored as 1234 / 100, and 3.141592653589793 needs a
    // full NUMBER record.
    const std::vector<double> values = {0, 1, -1, 536870911, -536870912, 536870912, 0.5, 0.25, 0.1, 0.01,
                                        12.34, -12.34, 1234567.89, 21474836.47, 21474836.48, 1e15, 1e-300,
                                        3.141592653589793, 2.5e-5, -0.0, 123456.789, 99.99, 0.3};
    const QString file = path("numbers.xls");
    auto writer = createSheetWriter(file);
    // The column shows two decimals, yet values such as 2.5e-5 must come back whole: the format
    // may affect the display but not the stored number.
    writer->begin("n", QString(), {"v"}, {{ColumnFormat::Kind::Number, 2, 10}});
    for (double v : values)
        writer->addRow({v});
    writer->finish();

    const auto ours = openXlsWorkbook(file);
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Row 1 is the header, so value i is in row i + 2 here and in row i + 1 for xlrd.
        const Variant got = ours->sheet(0).cell(static_cast<int>(i) + 2, 1);
        ASSERT_EQ(got.type(), Variant::Type::Double) << i;
        EXPECT_EQ(got.toDouble(), values[i]) << "value " << values[i];
        EXPECT_EQ(xlrd[0].at(static_cast<int>(i) + 1, 0)->value.toDouble(), values[i]) << "xlrd " << values[i];
    }
}

TEST_F(XlsRoundTrip, SharedStringsContinueAcrossRecordsWithoutLoss)
{
    // 20,000 distinct strings overflow many SST records, splitting some strings; two long
    // ones split inside the string, once in 8-bit characters and once in UTF-16.
    std::vector<VariantArray> rows;
    // The first column contains CJK characters and the second is plain ASCII, so the table mixes
    // two-byte and one-byte strings. The padded number keeps each string distinct, which stops
    // them from sharing one table entry.
    for (int i = 0; i < 20000; ++i)
        rows.push_back({QStringLiteral("%1-科目-%2").arg(i, 6, 10, QLatin1Char('0')).arg(i * 7919 % 100003),
                        QStringLiteral("plain %1").arg(i)});
    // 4,100 two-byte characters take 8,200 bytes and the other string 8,103, both below the 8,224
    // bytes a record can hold. They can be split once without spreading over three records, so
    // FreeXL can check this file too.
    rows.push_back({repeated(0x4E00, 4100), QString(8100, QLatin1Char('x')) + QStringLiteral("end")});
    // An empty text and a short string after the long ones: a reader that loses its place at a
    // split is likely to show it here.
    rows.push_back({QString(), QStringLiteral("after the long ones")});

    const QString file = path("sst.xls");
    writeRows(file, rows);
    const auto ours = openXlsWorkbook(file);
    expectOurRows(ours->sheet(0), 2, rows);
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    expectRows(xlrd[0], 1, rows, "xlrd");
    const auto freexl = readWithFreeXl(file);
    ASSERT_EQ(freexl.size(), 1u);
    expectRows(freexl[0], 1, rows, "FreeXL");
}

TEST_F(XlsRoundTrip, LongestStringsSpanSeveralRecords)
{
    // FreeXL 1.0.6 misreads strings that span three records or more, and refuses a file whose
    // 8-bit string continues with more than about 8,200 characters, so only xlrd checks these.
    const std::vector<VariantArray> rows = {
        {QString(20000, QLatin1Char('x')) + QStringLiteral("end"), repeated(0x4E00, 6000)},
        {QString(MaxStringCharsForTest, QLatin1Char('y')), repeated(0x6C49, MaxStringCharsForTest)},
        {QStringLiteral("after"), QString::fromUtf8("尾")}};
    const QString file = path("long.xls");
    // The longest CJK string takes 65,534 bytes, so it needs at least eight records of 8,224
    // bytes, each continuation with its own option byte.
    writeRows(file, rows);
    expectOurRows(openXlsWorkbook(file)->sheet(0), 2, rows);
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    expectRows(xlrd[0], 1, rows, "xlrd");
}

TEST_F(XlsRoundTrip, SeventyThousandRowsContinueOnASecondWorksheet)
{
    const int total = 70000;
    // A row depends on its number alone, so the expected values are computed again instead of
    // kept. Row 366, for example, is "000366", 369.66 and 2024-01-01 again, because the dates
    // repeat after 366 days.
    auto rowOf = [](int i) {
        return VariantArray {QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')), Decimal(i * 101, 2),
                             DateTime(QDate(2024, 1, 1).addDays(i % 366))};
    };
    const QString file = path("big.xls");
    auto writer = createSheetWriter(file);
    writer->begin(QString::fromUtf8("凭证"), QString::fromUtf8("标题"), {"code", "amount", "date"},
                  {{ColumnFormat::Kind::Text, 0, 10}, {ColumnFormat::Kind::Number, 2, 10}, {ColumnFormat::Kind::Date, 0, 10}});
    for (int i = 0; i < total; ++i)
        writer->addRow(rowOf(i));
    writer->finish();

    const int perSheet = 65536 - 2; // under the title and header rows
    const auto ours = openXlsWorkbook(file);
    ASSERT_EQ(ours->sheetCount(), 2);
    EXPECT_EQ(ours->sheet(0).name(), QString::fromUtf8("凭证"));
    EXPECT_EQ(ours->sheet(1).name(), QString::fromUtf8("凭证 (2)"));
    EXPECT_EQ(ours->sheet(0).rowCount(), 65536);
    // 70000 - 65534 leaves 4,466 rows for the second worksheet, 4,468 with its title and header.
    EXPECT_EQ(ours->sheet(1).rowCount(), 2 + total - perSheet);
    for (int s = 0; s < 2; ++s) {
        // The second worksheet repeats the title and the header, so its data also starts at row 3.
        EXPECT_EQ(ours->sheet(s).cell(1, 1), Variant(QString::fromUtf8("标题")));
        EXPECT_EQ(ours->sheet(s).cell(2, 2), Variant("amount"));
    }
    int seen = 0;
    for (int s = 0; s < 2; ++s) {
        const Sheet& sheet = ours->sheet(s);
        // seen runs on across both worksheets and so ties each row to its number in the order
        // written; a row lost or doubled at the change of sheet would shift all that follow.
        for (int r = 3; r <= sheet.rowCount(); ++r, ++seen) {
            const VariantArray expected = rowOf(seen);
            // ASSERT stops at the first mismatch, since one shifted row would otherwise report
            // every later cell.
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(sheet.cell(r, c + 1), expected[c]) << "sheet " << s << " row " << r;
        }
    }
    EXPECT_EQ(seen, total);

    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 2u);
    EXPECT_EQ(xlrd[1].name, QString::fromUtf8("凭证 (2)"));
    // The four extra rows are the title and the header of each worksheet.
    EXPECT_EQ(static_cast<int>(xlrd[0].rows.size() + xlrd[1].rows.size()), total + 4);
    std::vector<VariantArray> tail;
    // The rows from number 65534 on, which are the ones that moved to the second worksheet.
    for (int i = perSheet; i < total; ++i)
        tail.push_back(rowOf(i));
    expectRows(xlrd[1], 2, tail, "xlrd");
    expectRows(xlrd[0], 2, {rowOf(0), rowOf(1)}, "xlrd");

    const auto freexl = readWithFreeXl(file);
    ASSERT_EQ(freexl.size(), 2u);
    EXPECT_EQ(freexl[0].rows.size(), 65536u);
    expectRows(freexl[1], 2, tail, "FreeXL");
}

TEST_F(XlsRoundTrip, OneColumnTitleIsNotMerged)
{
    const QString file = path("one.xls");
    auto writer = createSheetWriter(file);
    writer->begin("one", QString::fromUtf8("标题"), {"h"}, {{ColumnFormat::Kind::Text, 0, 10}});
    writer->addRow({"x"});
    writer->finish();
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    // A title over a single column covers one cell, so there is no range to merge.
    EXPECT_TRUE(xlrd[0].merged.empty());
    EXPECT_EQ(xlrd[0].at(2, 0)->value, Variant("x"));
}

namespace {

// The little-endian u32 at a byte offset.
std::uint32_t u32At(const QByteArray& bytes, qsizetype at)
{
    // Does no bounds check: the caller must have four bytes from that offset on.
    return biff::readU32(reinterpret_cast<const unsigned char*>(bytes.constData() + at));
}

// The records of a workbook stream, read as an independent compound-file reader gives it.
struct WorkbookStream {
    QByteArray bytes;
    // The view points into bytes, so the struct has to stay alive and unchanged while a
    // RecordStream built on it is in use.
    std::span<const unsigned char> span() const
    {
        return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
    }
};

} // namespace

// The globals are padded to whole sectors by records a reader may skip only because they are
// future records whose header says so: the record's own id again, no alert flag, reserved
// bytes zero.
TEST_F(XlsRoundTrip, PaddingRecordsCarryTheFutureRecordHeader)
{
    const QString file = path("padded.xls");
    writeReport(file, QString::fromUtf8("凭证"), QString::fromUtf8("凭证数据导出"), typedReport());
    const WorkbookStream stream {readCompoundStream(file, "Workbook")};
    ASSERT_FALSE(stream.bytes.isEmpty());
    biff::RecordStream records(stream.span());
    biff::Record r;
    int padding = 0;
    while (records.next(r)) {
        if (r.id != 0x08FF)
            continue;
        ++padding;
        const auto data = r.data();
        // The checks below read 12 bytes: two of record id, two of flags and eight reserved. A
        // shorter record has to stop the test before they are reached.
        ASSERT_GE(data.size(), 12u) << "at " << r.offset;
        EXPECT_EQ(biff::readU16(data.data()), 0x08FF) << "rt, at " << r.offset;
        EXPECT_EQ(biff::readU16(data.data() + 2), 0) << "grbitFrt, at " << r.offset;
        EXPECT_TRUE(std::all_of(data.begin() + 4, data.begin() + 12, [](unsigned char b) { return b == 0; }))
            << "reserved, at " << r.offset;
    }
    EXPECT_EQ(padding, 2) << "after the worksheets' names and before the globals' end";
}

TEST_F(XlsRoundTrip, AWorkbookPastSevenMegabytesKeepsItsAllocationTableInDifatSectors)
{
    // Past 109 FAT sectors (about 7 MB) the file header cannot list them all. Three worksheets
    // of distinct codes, amounts, dates and names.
    const int total = 140000;
    auto rowOf = [](int i) {
        return VariantArray {QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')), Decimal(i * 37LL - 500000, 2),
                             DateTime(QDate(2024, 1, 1).addDays(i % 366)), std::int32_t(i),
                             QString::fromUtf8("银行存款——工商银行%1").arg(i % 300)};
    };
    using K = ColumnFormat::Kind;
    const QString file = path("big.xls");
    {
        // The block ends the writer's life before the file is read back.
        auto writer = createSheetWriter(file);
        writer->begin(QString::fromUtf8("凭证"), QString::fromUtf8("凭证数据导出"), {"code", "amount", "date", "n", "name"},
                      {{K::Text, 0, 10}, {K::Number, 2, 12}, {K::Date, 0, 11}, {K::Number, 0, 8}, {K::Text, 0, 20}});
        for (int i = 0; i < total; ++i)
            writer->addRow(rowOf(i));
        writer->finish();
    }
    const QByteArray header = readFile(file).left(512);
    // Offset 44 in a compound-file header is the number of FAT sectors and offset 72 the number of
    // DIFAT sectors. The header lists 109 FAT sectors itself; with 128 entries each for 512-byte
    // sectors they cover 7,143,424 bytes.
    EXPECT_GT(u32At(header, 44), 109u) << "FAT sectors";
    EXPECT_GE(u32At(header, 72), 1u) << "DIFAT sectors";

    const int perSheet = 65536 - 2;
    const std::vector<int> sheetRows = {65536, 65536, 2 + total - 2 * perSheet};
    std::vector<std::vector<VariantArray>> expected(3);
    // Division by the rows per sheet gives the worksheet: row 65533 is the last of the first one
    // and row 65534 opens the second.
    for (int i = 0; i < total; ++i)
        expected[static_cast<std::size_t>(i / perSheet)].push_back(rowOf(i));

    // Each worksheet's DIMENSIONS, patched when it ended, names its rows.
    const WorkbookStream stream {readCompoundStream(file, "Workbook")};
    ASSERT_FALSE(stream.bytes.isEmpty());
    biff::RecordStream records(stream.span());
    biff::Record r;
    std::vector<std::uint32_t> offsets;
    // The globals end at the first EOF, so this collects only the BOUNDSHEETs, whose first field
    // is the stream position of the sheet's BOF.
    while (records.next(r) && r.id != biff::rec::Eof)
        if (r.id == biff::rec::BoundSheet)
            offsets.push_back(biff::readU32(r.data().data()));
    ASSERT_EQ(offsets.size(), 3u);
    for (std::size_t s = 0; s < offsets.size(); ++s) {
        records.seek(offsets[s]);
        ASSERT_TRUE(records.next(r));
        EXPECT_EQ(r.id, biff::rec::Bof);
        while (records.next(r) && r.id != biff::rec::Dimensions) {
        }
        // The loop above also ends when the records run out, so the id is checked before the
        // fields are read.
        ASSERT_EQ(r.id, biff::rec::Dimensions);
        // The end row at byte 4 and the end column at byte 10 are exclusive. Because the sheet
        // starts at row 0 and column 0, they equal the number of rows and of columns.
        EXPECT_EQ(static_cast<int>(biff::readU32(r.data().data() + 4)), sheetRows[s]) << "worksheet " << s;
        EXPECT_EQ(biff::readU16(r.data().data() + 10), 5) << "worksheet " << s;
    }

    // EXTSST points at every dsst-th shared string: its stream position, the length found there,
    // and its offset in the record holding it.
    records.seek(0);
    std::vector<QString> strings;
    std::vector<std::pair<qsizetype, qsizetype>> sstRecords; // start and end of SST and CONTINUEs
    std::vector<std::pair<std::uint32_t, std::uint16_t>> marks;
    std::uint16_t dsst = 0;
    while (records.next(r) && r.id != biff::rec::Eof) {
        if (r.id == biff::rec::Sst) {
            qsizetype at = r.offset;
            for (const auto& part : r.parts) {
                // Each part has its own four-byte header in the stream, which the part's size
                // leaves out. A full part of 8,224 bytes therefore moves the position on by 8,228.
                sstRecords.emplace_back(at, at + 4 + static_cast<qsizetype>(part.size()));
                at += 4 + static_cast<qsizetype>(part.size());
            }
            biff::RecordReader reader(r);
            // Skips the total number of uses; the count that follows is the number of distinct
            // strings, and that many are stored.
            reader.u32();
            const std::uint32_t unique = reader.u32();
            for (std::uint32_t i = 0; i < unique; ++i)
                strings.push_back(reader.unicodeString(2));
        } else if (r.id == biff::rec::ExtSst) {
            biff::RecordReader reader(r);
            dsst = reader.u16();
            while (!reader.atEnd()) {
                // An entry is eight bytes: the stream position, the offset within the record and a
                // reserved field that is skipped.
                const std::uint32_t ib = reader.u32();
                marks.emplace_back(ib, reader.u16());
                reader.u16();
            }
        }
    }
    ASSERT_GT(strings.size(), 100000u);
    ASSERT_GT(dsst, 0);
    // One mark for every started group of dsst strings, rounded up: 100,001 strings in groups of
    // 1,000 would need 101 marks.
    EXPECT_EQ(marks.size(), (strings.size() + dsst - 1) / dsst);
    EXPECT_LE(marks.size(), 128u);
    for (std::size_t m = 0; m < marks.size(); ++m) {
        const auto [ib, inRecord] = marks[m];
        const auto holder = std::find_if(sstRecords.begin(), sstRecords.end(),
                                         [&](const auto& range) { return ib >= range.first && ib < range.second; });
        ASSERT_NE(holder, sstRecords.end()) << "mark " << m;
        // The offset counts from the start of the record's header. The first string follows four
        // bytes of header and eight of counts, so its mark holds 12.
        EXPECT_EQ(ib - holder->first, inRecord) << "mark " << m;
        // A string begins with its two-byte character count. Comparing it with the length of
        // string m * dsst shows that the mark points at the start of the right string.
        EXPECT_EQ(biff::readU16(stream.span().data() + ib), strings[m * dsst].size()) << "mark " << m;
    }

    const auto ours = openXlsWorkbook(file);
    ASSERT_EQ(ours->sheetCount(), 3);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(ours->sheet(s).rowCount(), sheetRows[static_cast<std::size_t>(s)]);
        expectOurRows(ours->sheet(s), 3, expected[static_cast<std::size_t>(s)]);
    }
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 3u);
    EXPECT_EQ(xlrd[2].name, QString::fromUtf8("凭证 (3)"));
    for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(xlrd[s].at(0, 0)->value, Variant(QString::fromUtf8("凭证数据导出")));
        expectRows(xlrd[s], 2, expected[s], "xlrd");
    }
    const auto freexl = readWithFreeXl(file);
    ASSERT_EQ(freexl.size(), 3u);
    expectRows(freexl[2], 2, expected[2], "FreeXL");

    const auto csv = csvFromLibreOffice(file);
    // Skipping ends the test at this point, so the LibreOffice checks come after all those that
    // need no installed program.
    if (!csv)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    const QStringList lines = csv->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The export holds the first worksheet only, title and header included.
    ASSERT_EQ(lines.size(), 65536);
    // As shown: the code's zeros, the amount's two decimals, the date.
    auto shown = [&](int i) {
        const VariantArray v = rowOf(i);
        return QStringLiteral("\"%1\",%2,%3,%4,\"%5\"")
            .arg(v[0].toString(), QString::number(v[1].toDouble(), 'f', 2),
                 v[2].toDateTime().date().toString(QStringLiteral("yyyy-MM-dd")), QString::number(i), v[4].toString());
    };
    EXPECT_EQ(lines[0], QString::fromUtf8("\"凭证数据导出\",,,,"));
    EXPECT_EQ(lines[2], shown(0));
    // The same line spelled out, so that the check does not rest on shown() alone.
    EXPECT_EQ(lines[2], QString::fromUtf8("\"00000000\",-5000.00,2024-01-01,0,\"银行存款——工商银行0\""));
    // The last line of the first worksheet, holding row number 65533.
    EXPECT_EQ(lines[65535], shown(perSheet - 1));
}

TEST_F(XlsRoundTrip, CjkSharedStringsSplitAtRecordBoundariesReadBackWhole)
{
    // Strings of 1,000 CJK characters (2,003 bytes each) fill the shared-string table past
    // 8,224 bytes inside a string: the continuation restates the two-byte width.
    std::vector<VariantArray> rows;
    // Each string starts 1,000 characters after the one before, so all twelve differ and each gets
    // its own table entry. Together they take 24,036 bytes, more than two records can hold, which
    // is why at least three parts are expected below.
    for (int i = 0; i < 12; ++i)
        rows.push_back({repeated(static_cast<char16_t>(0x4E00 + 1000 * i), 1000), QStringLiteral("row %1").arg(i)});
    const QString file = path("cjk.xls");
    writeRows(file, rows);

    const WorkbookStream stream {readCompoundStream(file, "Workbook")};
    biff::RecordStream records(stream.span());
    biff::Record r;
    while (records.next(r) && r.id != biff::rec::Sst) {
    }
    ASSERT_EQ(r.id, biff::rec::Sst);
    ASSERT_GE(r.parts.size(), 3u);
    int wideContinuations = 0;
    // Part 0 is the SST record itself. In a continuation that resumes inside a string, the first
    // byte is the option byte, and this value says that two-byte characters follow.
    for (std::size_t p = 1; p < r.parts.size(); ++p)
        wideContinuations += !r.parts[p].empty() && r.parts[p][0] == biff::StrHighByte;
    EXPECT_GE(wideContinuations, 2);

    expectOurRows(openXlsWorkbook(file)->sheet(0), 2, rows);
    const auto xlrd = readWithPython(file);
    ASSERT_EQ(xlrd.size(), 1u);
    expectRows(xlrd[0], 1, rows, "xlrd");
    const auto csv = csvFromLibreOffice(file);
    if (!csv)
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // No title was given, so the header is the first line. The whole text is compared, including
    // the line break at its end.
    QString expected = QStringLiteral("\"a\",\"b\"\n");
    for (const VariantArray& row : rows)
        expected += "\"" + row[0].toString() + "\",\"" + row[1].toString() + "\"\n";
    EXPECT_EQ(*csv, expected);
}
