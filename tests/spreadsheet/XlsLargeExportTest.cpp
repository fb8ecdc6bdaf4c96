// An .xls export so large that its allocation table needs three DIFAT sectors (two worksheets,
// about 24 MB): the layout as written, the stream through libgsf, and every cell through FreeXL
// and our own reader. Slow, so left out of the sanitizer run.
#include "CompoundFiles.h"
#include "IndependentReaders.h"
#include "WriterFixtures.h"

#include "platform/spreadsheet/Workbook.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

TEST(LargeXlsExport, ThreeDifatSectorsReadBackCellForCell)
{
    constexpr int Lines = 72000;
    constexpr int RowsPerSheet = 65536 - 2; // under the title and header rows
    const QString title = QString::fromUtf8("凭证数据导出");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("large.xls"));
    const TypedReport report = voucherReport(Lines);
    writeReport(file, QString::fromUtf8("凭证"), title, report);

    const QByteArray bytes = readFile(file);
    const FatLayout layout = fatLayoutOf(bytes);
    EXPECT_GE(layout.difatSectors, 3u) << bytes.size() << " bytes";
    EXPECT_TRUE(layout.faults.isEmpty()) << layout.faults.join(u'\n').toStdString();
    // The stream fills every sector but the header, the directory and the table's own.
    const qint64 streamSectors = bytes.size() / 512 - 2 - layout.fatSectors - layout.difatSectors;
    const qint64 streamSize = readCompoundStream(file, "Workbook").size();
    EXPECT_GT(streamSize, (streamSectors - 1) * 512);
    EXPECT_LE(streamSize, streamSectors * 512);

    // Where written line i stands: worksheet, row (0-based, under the title and header).
    const auto place = [&](int i) { return std::pair {i / RowsPerSheet, 2 + i % RowsPerSheet}; };
    const auto freeXl = readWithFreeXl(file);
    ASSERT_EQ(freeXl.size(), 2u);
    const auto book = openWorkbook(file);
    ASSERT_EQ(book->sheetCount(), 2);
    int reported = 0;
    const auto report1 = [&](const char* reader, int line, std::size_t column, const QString& why) {
        if (!why.isEmpty() && ++reported <= 20)
            ADD_FAILURE() << reader << ": line " << line << " column " << column << ": " << why.toStdString();
    };
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(freeXl[s].at(0, 0));
        EXPECT_EQ(freeXl[s].at(0, 0)->value, Variant(title));
        EXPECT_EQ(book->sheet(s).cell(1, 1), Variant(title));
    }
    for (int i = 0; i < Lines; ++i) {
        const auto [sheet, row] = place(i);
        const VariantArray& line = report.rows[static_cast<std::size_t>(i)];
        for (std::size_t c = 0; c < line.size(); ++c) {
            const ReadCell* cell = freeXl[sheet].at(row, static_cast<int>(c));
            report1("FreeXL", i, c, differs(cell ? *cell : ReadCell {}, line[c]));
            ReadCell own;
            own.value = book->sheet(sheet).cell(row + 1, static_cast<int>(c) + 1);
            report1("our reader", i, c, differs(own, line[c]));
        }
    }
    EXPECT_EQ(reported, 0);
}
