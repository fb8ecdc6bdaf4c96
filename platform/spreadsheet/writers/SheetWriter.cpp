/*
 * Settles the columns a report is written with and picks the .xlsx or .xls writer from the path's
 * extension.
 */
#include "platform/spreadsheet/writers/SheetWriter.h"

#include "platform/core/base/Exception.h"
#include "platform/spreadsheet/writers/XlsWriter.h"
#include "platform/spreadsheet/writers/XlsxWriter.h"

#include <QFileInfo>

namespace kx::spreadsheet {

std::vector<ColumnFormat> reportColumns(const QString& title, const std::vector<QString>& headers,
                                        std::vector<ColumnFormat> columns)
{
    // Only ever grows: 2 formats with 3 headers become 3, the added one a default text column 10
    // characters wide.
    if (columns.size() < headers.size())
        columns.resize(headers.size());
    if (columns.empty() && !title.isEmpty())
        columns.resize(1);
    return columns;
}

std::unique_ptr<SheetWriter> createSheetWriter(const QString& path)
{
    // Lower-cased, so "Report.XLSX" matches too; only what follows the last dot counts.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return createXlsxWriter(path);
    if (suffix == QLatin1String("xls"))
        return createXlsWriter(path);
    throw Exception(QString::fromUtf8("不支持的文件类型：") + QFileInfo(path).fileName() + QString::fromUtf8("（只能导出为.xlsx或.xls文件）"));
}

} // namespace kx::spreadsheet
