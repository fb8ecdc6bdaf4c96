#include "libraries/kxReport/ReportToExcel.h"

#include "libraries/kxReport/GridLocator.h"
#include "libraries/kxReport/GridReport.h"
#include "platform/core/Exception.h"
#include "platform/widgets/Screen.h"

#include <QObject>
#include <QVariant>
#include <QWidget>

#include <exception>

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
        kx::report::writeGridReport(*grid, path, reportTitle, showTitle ? reportTitle : QString());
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
