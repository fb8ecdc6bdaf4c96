/*
 * Picks the reader for a workbook by the extension of its file name, after turning away an empty
 * path, anything existing that is not a regular file, and files above MaxWorkbookFileBytes. The
 * content is not examined here, so a misnamed file goes to the reader its extension selects.
 * Refusals made here are raised as Exception.
 */
#include "platform/spreadsheet/Workbook.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/spreadsheet/readers/DbfReader.h"
#include "platform/spreadsheet/readers/OoxmlReader.h"
#include "platform/spreadsheet/readers/CsvReader.h"
#include "platform/spreadsheet/readers/OdsReader.h"
#include "platform/spreadsheet/readers/XlsReader.h"

#include <QFileInfo>

namespace kx::spreadsheet {

std::unique_ptr<Workbook> openWorkbook(const QString& path, const ReadOptions& options)
{
    const QFileInfo info(path);
    // Only the part after the last dot counts, in lower case: "a.b.XLSX" gives "xlsx".
    const QString suffix = info.suffix().toLower();
    if (path.isEmpty())
        throw Exception(QStringLiteral("未指定工作簿文件"));
    // A pipe or a device would block the reader or feed it without end (a link counts as what
    // it points to); a workbook is a regular file of a size no mapping workbook comes near.
    if (info.exists()) {
        // Reached only when the path exists; a missing file passes on to the reader its extension
        // selects.
        if (!info.isFile())
            throw Exception(QStringLiteral("无法读取文件“%1”：不是普通文件").arg(shownValue(info.fileName())));
        // A file of exactly the limit is still accepted.
        if (info.size() > MaxWorkbookFileBytes)
            throw Exception(QStringLiteral("无法读取文件“%1”：文件大于%2 MiB，不是可导入的工作簿")
                                .arg(shownValue(info.fileName()))
                                .arg(MaxWorkbookFileBytes / (1024 * 1024)));
    }
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xlsm"))
        return openOoxmlWorkbook(path, {}, options);
    if (suffix == QLatin1String("xls"))
        return openXlsWorkbook(path, options);
    if (suffix == QLatin1String("ods"))
        return openOdsWorkbook(path, {}, options);
    if (suffix == QLatin1String("csv"))
        return openCsvWorkbook(path, options);
    if (suffix == QLatin1String("dbf"))
        return openDbfWorkbook(path, options);
    // Shared by both refusals below, so a new extension handled above belongs in this text too.
    const QString known = QStringLiteral("可以导入.xlsx、.xlsm、.xls、.ods、.csv或.dbf文件");
    if (suffix.isEmpty())
        throw Exception(QStringLiteral("无法读取文件“%1”：文件名没有扩展名，无法判断文件类型（%2）").arg(shownValue(info.fileName()), known));
    throw Exception(QStringLiteral("无法读取文件“%1”：不支持的文件类型“.%2”（%3）").arg(shownValue(info.fileName()), shownValue(suffix, 20), known));
}

} // namespace kx::spreadsheet
