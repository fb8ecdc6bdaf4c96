// The used range (dimension) the .xlsx writer gives each worksheet, as openpyxl's read-only
// mode reports it (it takes max_row and max_column from the dimension alone), beside the rows
// it actually reads, so that a wrong range cannot pass for a right one.
#include "platform/spreadsheet/Workbook.h"
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;

namespace {

struct DimensionCase {
    const char* name;
    QString title;
    std::vector<QString> headers;
    int columns;
    int rows; // data rows
    int maxRow; // as read back
    int maxColumn;
};

// Per worksheet: max_row and max_column in read-only mode, and the rows and widest row that
// the full (not read-only) load sees.
QJsonArray dimensionsOf(const QString& file)
{
    const char* script = R"(
import json, sys, openpyxl
fast = openpyxl.load_workbook(sys.argv[1], read_only=True)
full = openpyxl.load_workbook(sys.argv[1])
out = []
for ws, wf in zip(fast.worksheets, full.worksheets):
    rows = [r for r in wf.iter_rows(values_only=True)]
    out.append([ws.max_row, ws.max_column, len(rows), max([len(r) for r in rows], default=0)])
print(json.dumps(out))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, file});
    EXPECT_TRUE(python.waitForFinished(120000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace

TEST(XlsxDimension, EachWorksheetNamesItsUsedRange)
{
    using K = ColumnFormat::Kind;
    const std::vector<DimensionCase> cases = {
        {"title, header and rows", QString::fromUtf8("凭证"), {"a", "b", "c"}, 3, 4, 6, 3},
        {"twenty-two columns", QString(), std::vector<QString>(22, "h"), 22, 1000, 1001, 22},
        {"header only", QString(), {"a", "b"}, 2, 0, 1, 2},
        // Nothing at all: the range of an empty worksheet is its first cell.
        {"empty", QString(), {}, 0, 0, 1, 1},
    };
    QTemporaryDir dir;
    for (const DimensionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = dir.filePath(QString::fromUtf8(c.name) + ".xlsx");
        {
            auto writer = createSheetWriter(file);
            writer->begin("s", c.title, c.headers, std::vector<ColumnFormat>(c.columns, {K::Number, 0, 8}));
            for (int r = 0; r < c.rows; ++r) {
                VariantArray row;
                for (int col = 0; col < c.columns; ++col)
                    row.push_back(std::int32_t(r * 100 + col));
                writer->addRow(row);
            }
            writer->finish();
        }
        const QJsonArray sheets = dimensionsOf(file);
        ASSERT_EQ(sheets.size(), 1);
        const QJsonArray d = sheets[0].toArray();
        EXPECT_EQ(d[0].toInt(), c.maxRow);
        EXPECT_EQ(d[1].toInt(), c.maxColumn);
        if (c.columns > 0) {
            EXPECT_EQ(d[2].toInt(), c.maxRow); // the full load sees the same rows
            EXPECT_EQ(d[3].toInt(), c.maxColumn);
        }
        // Our reader is not thrown by the padding after the range.
        const auto book = openWorkbook(file);
        EXPECT_EQ(book->sheet(0).rowCount(), c.columns > 0 ? c.maxRow : 0);
    }
}
