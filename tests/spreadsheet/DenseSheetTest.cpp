// A legitimate full worksheet is read, not refused as a zip bomb: 1,048,576 rows of seven
// columns with cell references, about 290 MiB of XML. Slow.
#include "platform/spreadsheet/readers/OoxmlReader.h"
#include "platform/spreadsheet/Workbook.h"
#include "tests/spreadsheet/ReaderTestSupport.h"
#include "tests/spreadsheet/TestWorkbooks.h"

using namespace kx;
using namespace kx::spreadsheet;
using namespace kx::testing;

using DenseSheet = ReaderTest;

TEST_F(DenseSheet, AFullWorksheetOfSevenColumnsIsRead)
{
    constexpr int rows = 1'048'576;
    QByteArray xml(WorksheetHead);
    xml.reserve(300 << 20);
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        xml += "<row r=\"" + n + "\">";
        for (const char col : {'A', 'B', 'C', 'D', 'E', 'F', 'G'})
            xml += QByteArray("<c r=\"") + col + n + "\" t=\"n\"><v>" + n + "</v></c>";
        xml += "</row>";
    }
    xml += WorksheetTail;
    ASSERT_GT(xml.size(), qsizetype(256) << 20); // larger than the entry limit used to be

    const QString path = file(QStringLiteral("dense.xlsx"));
    writeRawXlsx(path, {{QStringLiteral("S"), xml}});
    xml.clear();
    const auto book = openOoxmlWorkbook(path);
    const Sheet& sheet = book->sheet(0);
    EXPECT_EQ(sheet.rowCount(), rows);
    EXPECT_EQ(str(sheet.cell(rows, 7).toString()), std::to_string(rows));
    EXPECT_EQ(str(sheet.cell(6, 1).toString()), "6");
}
