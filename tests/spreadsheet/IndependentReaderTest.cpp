// Our readers against independent ones on the same files: openpyxl for .xlsx, FreeXL for
// .xls written by our BIFF8 writer.
#include "platform/spreadsheet/writers/SheetWriter.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <freexl.h>

#include <cmath>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

namespace {

// Prints one JSON object for each worksheet with its title and a flat list of [row, column, type,
// value], positions counted from one. The bool test has to come before the number test, because a
// Python bool is also an int and True would otherwise be reported as 1.0. Empty cells are left
// out, which lets the test compare the length of the list with the number of cells written. A date
// at midnight is printed without its time, since the test compares it with the text our own
// DateTime gives.
const char* DumpScript = R"(
import sys, json, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], data_only=True)
out = []
for ws in wb.worksheets:
    cells = []
    for row in ws.iter_rows():
        for c in row:
            v = c.value
            if v is None:
                continue
            if isinstance(v, bool):
                cells.append([c.row, c.column, "bool", v])
            elif isinstance(v, (int, float)):
                cells.append([c.row, c.column, "num", float(v)])
            elif isinstance(v, datetime.datetime):
                cells.append([c.row, c.column, "date", v.strftime("%Y-%m-%d") if v.time() == datetime.time() else v.strftime("%Y-%m-%d %H:%M:%S")])
            else:
                cells.append([c.row, c.column, "str", str(v)])
    out.append({"name": ws.title, "cells": cells})
print(json.dumps(out, ensure_ascii=False))
)";

// Has to return the same cells on each call: the test calls it once to write the file and again to
// count what should have come back. The total is 1295 cells: 400 rows with three cells each, 57
// booleans, 36 dates and the two cells of the second sheet.
std::vector<SheetSpec> mixedSheets()
{
    SheetSpec a {QStringLiteral("科目对照"), {}};
    for (int r = 1; r <= 400; ++r) {
        a.cells.push_back({r, 1, QStringLiteral("%1").arg(1000 + r)});
        // Eighths are exact in binary, for example 3 / 8 = 0.375, so the readers can be compared
        // for equality without a tolerance.
        a.cells.push_back({r, 2, double(r) / 8});
        if (r % 7 == 0)
            a.cells.push_back({r, 3, r % 2 == 0});
        // Row 11 gets 2021-12-12. The day stays within 1 to 28, so it exists whatever month it is
        // paired with.
        if (r % 11 == 0)
            a.cells.push_back({r, 4, DateTime::fromCivil(2020 + r % 5, 1 + r % 12, 1 + r % 28)});
        // Columns 5 to 8 stay empty, so a reader has to place this cell by its reference and not
        // by counting cells. The text holds characters that XML must escape.
        a.cells.push_back({r, 9, QStringLiteral("说明 & <%1> \"q\"").arg(r)});
    }
    return {a, {QStringLiteral("Second"), {{2, 3, QStringLiteral("x")}, {5, 1, -2.5e-7}}}};
}

} // namespace

// The parameter is handed to writeXlsx as its last argument, so the same cells are checked in both
// forms of the file.
class OpenpyxlCheck : public ReaderTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenpyxlCheck, SameSheetsAndCells)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
        GTEST_SKIP() << "the system python with openpyxl is not installed";
    const QString path = file(QStringLiteral("check.xlsx"));
    writeXlsx(path, mixedSheets(), GetParam());
    // The script goes into the test's own file area, and the block below closes it before python
    // starts, so that its text is on disk by then.
    const QString script = file(QStringLiteral("dump.py"));
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(DumpScript);
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {script, path});
    ASSERT_TRUE(python.waitForFinished(60000));
    // A missing openpyxl skips the test. Another python failure falls through to the assertion on
    // the exit code.
    if (python.exitCode() != 0 && python.readAllStandardError().contains("No module named"))
        GTEST_SKIP() << "openpyxl is not installed";
    ASSERT_EQ(python.exitCode(), 0);
    const QJsonArray sheets = QJsonDocument::fromJson(python.readAllStandardOutput()).array();

    const auto book = openWorkbook(path);
    // Asserted and not just expected, because the loop below uses our sheet index to pick the
    // matching sheet from the JSON.
    ASSERT_EQ(book->sheetCount(), sheets.size());
    std::size_t compared = 0;
    for (int i = 0; i < book->sheetCount(); ++i) {
        const Sheet& ours = book->sheet(i);
        const QJsonObject theirs = sheets[i].toObject();
        EXPECT_EQ(str(ours.name()), str(theirs[QStringLiteral("name")].toString()));
        // The walk follows the cells openpyxl found, so a cell it did not report is not noticed
        // here. The count after the loop covers that case.
        for (const QJsonValue& v : theirs[QStringLiteral("cells")].toArray()) {
            const QJsonArray c = v.toArray();
            const Variant cell = ours.cell(c[0].toInt(), c[1].toInt());
            const QString type = c[2].toString();
            if (type == QLatin1String("num")) {
                ASSERT_EQ(cell.type(), Variant::Type::Double);
                EXPECT_EQ(cell.toDouble(), c[3].toDouble());
            } else if (type == QLatin1String("bool")) {
                EXPECT_EQ(cell, Variant(c[3].toBool()));
            } else if (type == QLatin1String("date")) {
                ASSERT_EQ(cell.type(), Variant::Type::DateTime);
                EXPECT_EQ(str(cell.toString()), str(c[3].toString()));
            } else {
                EXPECT_EQ(str(cell.toString()), str(c[3].toString()));
            }
            ++compared;
        }
    }
    // Every cell we wrote came back through both readers.
    std::size_t written = 0;
    for (const SheetSpec& s : mixedSheets())
        written += s.cells.size();
    EXPECT_EQ(compared, written);
}

INSTANTIATE_TEST_SUITE_P(InlineAndShared, OpenpyxlCheck, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "ConstantMemory" : "SharedStrings"; });

using FreeXlCheck = ReaderTest;

// Writes an .xls through the sheet writer, then walks the full grid FreeXL reports, so cells that
// should be empty are checked as well as filled ones.
TEST_F(FreeXlCheck, XlsCellsAgreeWithFreeXl)
{
    const QString path = file(QStringLiteral("check.xls"));
    {
        auto writer = createSheetWriter(path);
        writer->begin(QStringLiteral("科目"), QString(), {QStringLiteral("代码"), QStringLiteral("金额"), QStringLiteral("日期"), QStringLiteral("说明")},
                      {{ColumnFormat::Kind::Text}, {ColumnFormat::Kind::Number, 2}, {ColumnFormat::Kind::Date}, {ColumnFormat::Kind::Text}});
        // Row r = 3 holds the text 1003, the number 3.75, the date 2024-04-04 and a null note.
        // Multiples of 1.25 of this size are exact doubles, so they can be compared for equality.
        for (int r = 1; r <= 300; ++r)
            writer->addRow({QStringLiteral("%1").arg(1000 + r), double(r) * 1.25, DateTime::fromCivil(2024, 1 + r % 12, 1 + r % 28),
                            r % 3 ? Variant(QStringLiteral("现金%1").arg(r)) : Variant()});
        writer->finish();
    }
    const auto book = openWorkbook(path);
    ASSERT_EQ(book->sheetCount(), 1);
    const Sheet& ours = book->sheet(0);

    const void* handle = nullptr;
    ASSERT_EQ(freexl_open(QFile::encodeName(path).constData(), &handle), FREEXL_OK);
    // The ASSERT macros return from the test at once, so the handle is closed by a destructor and
    // not by a call at the end.
    struct Closer {
        const void* h;
        ~Closer() { freexl_close(h); }
    } closer {handle};
    // FreeXL answers the calls for dimensions and cell values for the active worksheet, so one has
    // to be selected first.
    ASSERT_EQ(freexl_select_active_worksheet(handle, 0), FREEXL_OK);
    const char* name = nullptr;
    ASSERT_EQ(freexl_get_worksheet_name(handle, 0, &name), FREEXL_OK);
    EXPECT_EQ(str(ours.name()), name);
    unsigned int rows = 0;
    unsigned short columns = 0;
    ASSERT_EQ(freexl_worksheet_dimensions(handle, &rows, &columns), FREEXL_OK);
    // FreeXL's row count runs from the top of the sheet, while ours starts at the first used row.
    // Here the last row is 1 + 301 - 1 = 301.
    EXPECT_EQ(ours.firstRow() + ours.rowCount() - 1, static_cast<int>(rows));
    int compared = 0;
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            ASSERT_EQ(freexl_get_cell_value(handle, r, c, &v), FREEXL_OK);
            // FreeXL counts rows and columns from zero, our sheet from one.
            const Variant cell = ours.cell(static_cast<int>(r + 1), c + 1);
            switch (v.type) {
            case FREEXL_CELL_NULL:
                EXPECT_TRUE(cell.isNull()) << r << "," << c;
                // Goes on with the column loop and so passes over the counter, which leaves empty
                // cells out of the total.
                continue;
            case FREEXL_CELL_INT:
                EXPECT_EQ(cell.toDouble(), double(v.value.int_value)) << r << "," << c;
                break;
            case FREEXL_CELL_DOUBLE:
                EXPECT_EQ(cell.toDouble(), v.value.double_value) << r << "," << c;
                break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
                ASSERT_EQ(cell.type(), Variant::Type::DateTime) << r << "," << c;
                EXPECT_EQ(str(cell.toString()), v.value.text_value) << r << "," << c;
                break;
            default:
                EXPECT_EQ(str(cell.toString()), v.value.text_value) << r << "," << c;
                break;
            }
            ++compared;
        }
    EXPECT_EQ(compared, 301 * 4 - 100); // header row, 300 rows, every third note left empty
}
