#include "libraries/kxReport/ReportToExcel.h"

#include "libraries/kxReport/GridLocator.h"
#include "libraries/kxReport/GridReport.h"
#include "packages/kxmoLib/WaitForm.h"
#include "platform/core/Exception.h"
#include "platform/core/KeepAlive.h"
#include "platform/widgets/Screen.h"

#include <QElapsedTimer>
#include <QObject>
#include <QVariant>
#include <QWidget>

#include <exception>
#include <unistd.h>

namespace {

// Shows the hourglass while the export runs and restores the cursor however it ends.
class WaitCursor {
public:
    WaitCursor() : saved_(kx::Screen::cursor()) { kx::Screen::setCursor(Qt::WaitCursor); }
    ~WaitCursor() { kx::Screen::setCursor(saved_); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    Qt::CursorShape saved_;
};

// Rows written of rows, in the wait window; closed however the export ends. A batch run
// prints it only to a terminal.
class ExportProgress {
public:
    ExportProgress() : enabled_(!kx::WaitFormBatchMode() || isatty(STDERR_FILENO)) {}
    ~ExportProgress()
    {
        if (shown_)
            kx::CloseWaitForm();
    }
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void operator()(qint64 written, qint64 total)
    {
        // A window waiting for the export keeps painting (platform/core/KeepAlive.h).
        kx::keepAlive();
        if (!enabled_)
            return;
        // Often enough to show that it moves, seldom enough to cost nothing.
        if (shown_ && written != total && clock_.elapsed() < 200)
            return;
        clock_.restart();
        shown_ = true;
        kx::ShowWaitForm(QString::fromUtf8("正在导出，已写入 %1 / %2 行...").arg(written).arg(total));
    }

private:
    bool enabled_;
    bool shown_ = false;
    QElapsedTimer clock_;
};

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

        WaitCursor wait;
        ExportProgress progress;
        const kx::report::GridReportWritten written =
            kx::report::writeGridReport(*grid, path, reportTitle, showTitle ? reportTitle : QString(),
                                        [&progress](qint64 written, qint64 total) { progress(written, total); });
        if (action) {
            action->setProperty("ExportedRows", QVariant::fromValue<qlonglong>(written.rows));
            action->setProperty("ExportedSheets", written.sheets);
        }
        return true;
    } catch (const kx::Exception& e) {
        setError(errorText, e.message());
    } catch (const std::bad_alloc&) {
        setError(errorText, QString::fromUtf8("导出失败：内存不足"));
    } catch (const std::exception& e) {
        setError(errorText, QString::fromUtf8("导出失败：") + QString::fromLocal8Bit(e.what()));
    } catch (...) {
        setError(errorText, QString::fromUtf8("导出失败"));
    }
    return false;
}
