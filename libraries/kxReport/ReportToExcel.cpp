/*
 * Exports a grid found in a view to a workbook file, behind a C entry that tells failure by its
 * return value and an optional text. The request is resolved first; the grid report is then
 * written under a wait cursor with progress feedback, and the counts it returns go onto the
 * action. Refusals and exceptions both end in setError, which accepts a null target.
 */
#include "libraries/kxReport/ReportToExcel.h"

#include "libraries/kxReport/ExportFailureText.h"
#include "libraries/kxReport/ExportFeedback.h"
#include "libraries/kxReport/ExportRequest.h"
#include "libraries/kxReport/GridReport.h"
#include "platform/widgets/Screen.h"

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
        QString refusal;
        const std::optional<kx::report::ExportRequest> request =
            kx::report::exportRequest(action, view, fileName, refusal);
        if (!request) {
            setError(errorText, refusal);
            return false;
        }
        const kx::ScopedWaitCursor wait;
        kx::report::ExportProgress progress;
        const kx::report::GridReportWritten written =
            kx::report::writeGridReport(*request->grid, request->path, request->sheetName, request->title,
                                        [&progress](qint64 written, qint64 total) { progress(written, total); });
        // Reached only when writeGridReport returned without throwing, so a failed export sets no
        // counts here.
        kx::report::setExported(action, written.rows, written.sheets);
        return true;
    } catch (...) {
        setError(errorText, kx::report::exportFailureText(std::current_exception()));
    }
    return false;
}
