/*
 * Checks what an export needs, grid first and then file name, and carries the written counts back
 * to the action as properties.
 */
#include "libraries/kxReport/ExportRequest.h"

#include "libraries/kxReport/GridLocator.h"
#include "libraries/kxReport/ReportToExcel.h"

#include <QObject>
#include <QVariant>

namespace kx::report {

std::optional<ExportRequest> exportRequest(QObject* action, QWidget* view, const char* fileName, QString& refusal)
{
    ExportRequest request;
    request.grid = findFirstGrid(view);
    if (!request.grid) {
        refusal = QString::fromUtf8("未找到可导出的表格");
        return std::nullopt;
    }
    // A null name becomes empty text and so meets the same refusal as a blank one; trimming serves
    // the test only, and the path keeps its blanks.
    request.path = fileName ? QString::fromUtf8(fileName) : QString();
    if (request.path.trimmed().isEmpty()) {
        refusal = QString::fromUtf8("未指定导出的文件名");
        return std::nullopt;
    }
    // Without an action both sheet name and title stay empty.
    request.sheetName = action ? action->property("ReportTitle").toString() : QString();
    if (action && action->property("ShowTitle").toBool())
        request.title = request.sheetName;
    return request;
}

void setExported(QObject* action, qint64 rows, int sheets)
{
    if (!action)
        return;
    action->setProperty(ReportExportedRowsProperty, QVariant::fromValue<qlonglong>(rows));
    action->setProperty(ReportExportedSheetsProperty, sheets);
}

} // namespace kx::report
