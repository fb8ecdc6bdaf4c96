// What a caller may ask of the readers: only the first columns kept, in every format, with
// repeated cells expanded only as far; and worksheets read one at a time when used.
#include "platform/spreadsheet/CellGrid.h"
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// Columns lies above the nine columns the tests keep, so three columns remain to be dropped.
// Staying below 100 also keeps the values of valueAt distinct.
constexpr int Rows = 40;
constexpr int Columns = 12;

// Row and column can both be read back from the value: row 3, column 7 gives 307. A cell shifted
// by a row or a column therefore compares as different instead of matching by chance.
Variant valueAt(int row, int column) { return Variant(double(row * 100 + column)); }

// The block is filled without gaps from row 1, column 1, so the number of filled cells is simply
// rows times kept columns.
std::vector<SheetSpec> wideSheet()
{
    SheetSpec s {QStringLiteral("wide"), {}};
    for (int r = 1; r <= Rows; ++r)
        for (int c = 1; c <= Columns; ++c)
            s.cells.push_back({r, c, valueAt(r, c)});
    return {s};
}

} // namespace

using ReadOptionsTest = ReaderTest;

TEST_F(ReadOptionsTest, EveryFormatKeepsOnlyTheColumnsAskedFor)
{
    // The same 40 by 12 values are written in five formats, and each file is then opened twice,
    // whole and cut to nine columns, so that the whole reading serves as the yardstick for the cut
    // one.
    const QString xlsx = file(QStringLiteral("wide.xlsx"));
    writeXlsx(xlsx, wideSheet(), false);
    const QString ods = file(QStringLiteral("wide.ods"));
    writeOds(ods, odsContent(wideSheet()));
    const QString csv = file(QStringLiteral("wide.csv"));
    const QString dbf = file(QStringLiteral("wide.dbf"));
    const QString xls = file(QStringLiteral("wide.xls"));
    {
        QByteArray text;
        std::vector<DbfField> fields;
        std::vector<VariantArray> records;
        for (int c = 1; c <= Columns; ++c)
            fields.push_back({QStringLiteral("F%1").arg(c), 'N', 10});
        for (int r = 1; r <= Rows; ++r) {
            VariantArray record;
            for (int c = 1; c <= Columns; ++c) {
                // The CSV gets values alone, with no heading line, so it has exactly 40 rows.
                text += valueAt(r, c).toString().toUtf8() + (c < Columns ? "," : "\n");
                record.push_back(valueAt(r, c));
            }
            records.push_back(record);
        }
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // The field names of a .dbf are read as row 1, ahead of the records, which makes 41 rows
        // here.
        writeDbf(dbf, QString(), fields, records);
        auto writer = createSheetWriter(xls);
        // With an empty title no title row is filled, but the headings take a row: 1 + 40 = 41
        // rows, as in the .dbf.
        writer->begin(QStringLiteral("wide"), QString(), std::vector<QString>(Columns, QStringLiteral("h")),
                      std::vector<ColumnFormat>(Columns, ColumnFormat {ColumnFormat::Kind::Number, -1, 10}));
        for (const VariantArray& record : records)
            writer->addRow(record);
        // The target gets its contents at finish(), so the file must be finished before the loop
        // below opens it.
        writer->finish();
    }
    ReadOptions nine;
    // The limit counts from 1 and is inclusive: column 9 is kept, column 10 is not.
    nine.lastColumn = 9;
    for (const QString& path : {xlsx, ods, csv, dbf, xls}) {
        SCOPED_TRACE(str(path));
        const auto whole = openWorkbook(path);
        const auto kept = openWorkbook(path, nine);
        // Both sheets are references into their workbooks, so whole and kept have to stay alive to
        // the end of the pass.
        const Sheet& a = whole->sheet(0);
        const Sheet& b = kept->sheet(0);
        // The same used range, the same cells up to column 9, none beyond.
        EXPECT_EQ(a.rowCount(), b.rowCount());
        // The sheet still reports its real width of 12, so a caller can tell that columns exist
        // which were not read.
        EXPECT_EQ(a.columnCount(), b.columnCount());
        EXPECT_EQ(a.columnCount(), Columns);
        for (int r = a.firstRow(); r < a.firstRow() + a.rowCount(); ++r)
            for (int c = 1; c <= 9; ++c)
                ASSERT_EQ(a.cell(r, c), b.cell(r, c)) << r << "," << c;
        // filledCells() belongs to CellGrid, not to the Sheet interface. The assertion ends the
        // test before a null pointer could be used.
        const auto* grid = dynamic_cast<const CellGrid*>(&b);
        ASSERT_NE(grid, nullptr);
        // Heading rows count as well: 40 * 9 = 360 cells for .xlsx, .ods and .csv, and 41 * 9 =
        // 369 for .dbf and .xls.
        const std::size_t rowsWithValues = static_cast<std::size_t>(path == csv || path == xlsx || path == ods ? Rows : Rows + 1);
        EXPECT_EQ(grid->filledCells(), rowsWithValues * 9);
        // Asking beyond the kept columns raises an error instead of giving a null value, which a
        // caller would take for an empty cell.
        EXPECT_TRUE(messageOf([&] { b.cell(a.firstRow(), 10); }).contains(QStringLiteral("第10列未读取")));
        EXPECT_FALSE(a.cell(Rows, Columns).isNull());
    }
}

TEST_F(ReadOptionsTest, RepeatedCellsAreExpandedOnlyWithinTheKeptColumns)
{
    // A value repeated across every column of 100,000 rows: far more cells than any reader
    // expands, unless only nine columns of them are kept.
    const QString path = file(QStringLiteral("repeated.ods"));
    // One cell element stands for 100,000 * 16,384 = 1,638,400,000 cells, so the file is tiny
    // while its expansion is not.
    writeOds(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                   "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                   "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>"
                   "<table:table table:name=\"S\"><table:table-row table:number-rows-repeated=\"100000\">"
                   "<table:table-cell table:number-columns-repeated=\"16384\" office:value-type=\"float\" office:value=\"7\"/>"
                   "</table:table-row></table:table></office:spreadsheet></office:body></office:document-content>");
    // Without a column limit the refusal already comes from opening, before a cell is asked for.
    EXPECT_TRUE(messageOf([&] { openWorkbook(path); }).contains(QStringLiteral("重复的单元格过多")));
    ReadOptions nine;
    nine.lastColumn = 9;
    const auto book = openWorkbook(path, nine);
    const Sheet& s = book->sheet(0);
    // The used range covers the repeats in full, although 9 of the 16,384 columns are held.
    EXPECT_EQ(s.rowCount(), 100000);
    EXPECT_EQ(s.columnCount(), 16384);
    EXPECT_EQ(s.cell(100000, 9), Variant(7.0));
    // 100,000 rows * 9 columns = 900,000 cells. A cast to a reference throws if the sheet is no
    // CellGrid, so no null check is needed.
    EXPECT_EQ(dynamic_cast<const CellGrid&>(s).filledCells(), std::size_t(900000));
}

TEST_F(ReadOptionsTest, SheetsOnDemandAreReadWhenAskedForAndOneAtATime)
{
    const QString path = file(QStringLiteral("three.xlsx"));
    // Each sheet has its one value at a different place, A1, B2 and C3, so content taken from the
    // wrong sheet would not match.
    writeXlsx(path, {{QStringLiteral("a"), {{1, 1, QStringLiteral("A")}}}, {QStringLiteral("b"), {{2, 2, QStringLiteral("B")}}}, {QStringLiteral("c"), {{3, 3, QStringLiteral("C")}}}}, true);
    ReadOptions onDemand;
    onDemand.sheetsOnDemand = true;
    for (const QString& p : {path}) {
        const auto book = openWorkbook(p, onDemand);
        ASSERT_EQ(book->sheetCount(), 3);
        // The name of the last sheet is asked for before any sheet's cells, so names must be known
        // without a sheet having been used.
        EXPECT_EQ(str(book->sheetName(2)), "c");
        // The sheets are asked for as 1, 0, 2, so a later sheet has to be readable before an
        // earlier one.
        EXPECT_EQ(book->sheet(1).cell(2, 2), Variant(QStringLiteral("B")));
        EXPECT_EQ(book->sheet(0).cell(1, 1), Variant(QStringLiteral("A")));
        EXPECT_EQ(book->sheet(2).cell(3, 3), Variant(QStringLiteral("C")));
        // Indexes run from 0 to 2 here, so 3 is the first one out of range.
        EXPECT_TRUE(messageOf([&] { book->sheet(3); }).contains(QStringLiteral("超出范围")));
    }
}
