#include "libraries/kxReport/ReportToExcel.h"

#include "libraries/kxReport/ExportFeedback.h"
#include "libraries/kxReport/GridLocator.h"
#include "libraries/kxReport/GridReport.h"
#include "platform/widgets/Screen.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

namespace {

void setError(QString* errorText, const QString& text)
{
    if (errorText)
        *errorText = text;
}

} // namespace

extern "C" bool ReportToExcel(QObject* action, QWidget* view,
                              const char* fileName, QString* errorText)
{
    // Nothing may leave this C entry as an exception.
    try {
        const kx::TDBGridEh* grid = kx::report::findFirstGrid(view);
        if (!grid) {
            setError(errorText, QString::fromUtf8("未找到可导出的表格"));
            return false;
        }
        const QString path = fileName ? QString::fromUtf8(fileName) : QString();
        if (path.trimmed().isEmpty()) {
            setError(errorText, QString::fromUtf8("未指定导出的文件名"));
            return false;
        }
        const QString reportTitle = action ? action->property("ReportTitle").toString() : QString();
        const bool showTitle = action && action->property("ShowTitle").toBool();

        const kx::ScopedWaitCursor wait;
        kx::report::ExportProgress progress;
        const kx::report::GridReportWritten written =
            kx::report::writeGridReport(*grid, path, reportTitle, showTitle ? reportTitle : QString(),
                                        [&progress](qint64 written, qint64 total) { progress(written, total); });
        if (action) {
            action->setProperty("ExportedRows", QVariant::fromValue<qlonglong>(written.rows));
            action->setProperty("ExportedSheets", written.sheets);
        }
        return true;
    } catch (...) {
        setError(errorText, kx::report::exportFailureText(std::current_exception()));
    }
    return false;
}
