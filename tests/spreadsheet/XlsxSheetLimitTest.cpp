// More rows than an .xlsx worksheet holds continue on a further worksheet, repeating the
// header; checked with openpyxl, whose read-only mode takes each worksheet's size from its used
// range (dimension). Slow: over a million rows.
#include "platform/spreadsheet/writers/SheetWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;

// Writes one sheet that is too long by five rows and reads the result back with openpyxl: the
// worksheet names, the used range of both worksheets and the cells of the second one.
TEST(XlsxSheetLimit, RowsBeyondAWorksheetContinueOnTheNext)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("many.xlsx");
    const int perSheet = 1048576 - 1; // under the header row
    // 1048575 data rows fill the first worksheet, so 1048580 leave five over and the second
    // worksheet has 1 + 5 = 6 rows with its header.
    const int total = perSheet + 5;
    {
        // The inner scope destroys the writer before Python opens the file.
        auto writer = createSheetWriter(file);
        writer->begin(QString::fromUtf8("凭证"), QString(), {"n", "code"},
                      {{ColumnFormat::Kind::Number, 0, 10}, {ColumnFormat::Kind::Text, 0, 10}});
        // The number is the row's index, so a row lost or repeated at the break shows up. The code
        // is text, as a number would lose its leading zeros.
        for (int i = 0; i < total; ++i)
            writer->addRow({std::int32_t(i), "0012"});
        writer->finish();
    }
    const char* script = R"(
import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
second = [[c for c in row] for row in book.worksheets[1].iter_rows(values_only=True)]
sizes = [[ws.max_row, ws.max_column] for ws in book.worksheets]
print(json.dumps({"names": book.sheetnames, "second": second, "sizes": sizes}, ensure_ascii=False))
)";
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, file});
    ASSERT_TRUE(python.waitForFinished(600000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject out = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    const QJsonArray names = out.value("names").toArray();
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0].toString(), QString::fromUtf8("凭证"));
    EXPECT_EQ(names[1].toString(), QString::fromUtf8("凭证 (2)"));
    const QJsonArray sizes = out.value("sizes").toArray();
    ASSERT_EQ(sizes.size(), 2);
    EXPECT_EQ(sizes[0].toArray()[0].toInt(), 1048576);
    EXPECT_EQ(sizes[0].toArray()[1].toInt(), 2);
    EXPECT_EQ(sizes[1].toArray()[0].toInt(), 1 + total - perSheet);
    EXPECT_EQ(sizes[1].toArray()[1].toInt(), 2);
    const QJsonArray second = out.value("second").toArray();
    // An assertion that stops the test, because the loop below indexes by this size.
    ASSERT_EQ(second.size(), 1 + total - perSheet);
    EXPECT_EQ(second[0].toArray()[0].toString(), "n");
    // Row 1 must hold 1048575, the first index that did not fit, and row 5 must hold 1048579, the
    // last one written.
    for (int i = 1; i < second.size(); ++i) {
        EXPECT_EQ(second[i].toArray()[0].toInt(), perSheet + i - 1);
        EXPECT_EQ(second[i].toArray()[1].toString(), "0012");
    }
}
