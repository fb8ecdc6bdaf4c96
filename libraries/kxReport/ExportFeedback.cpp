#include "libraries/kxReport/ExportFeedback.h"

#include "packages/kxmoLib/WaitForm.h"
#include "platform/core/Exception.h"
#include "platform/core/KeepAlive.h"

#include <exception>
#include <new>
#include <unistd.h>

namespace kx::report {

ExportProgress::ExportProgress() : enabled_(!WaitFormBatchMode() || isatty(STDERR_FILENO)) {}

ExportProgress::~ExportProgress()
{
    if (shown_)
        CloseWaitForm();
}

void ExportProgress::operator()(qint64 written, qint64 total)
{
    // A window waiting for the export keeps painting (platform/core/KeepAlive.h).
    keepAlive();
    if (!enabled_)
        return;
    // Often enough to show that it moves, seldom enough to cost nothing.
    if (shown_ && written != total && clock_.elapsed() < 200)
        return;
    clock_.restart();
    shown_ = true;
    ShowWaitForm(total >= 0 ? QString::fromUtf8("正在导出，已写入 %1 / %2 行...").arg(written).arg(total)
                            : QString::fromUtf8("正在导出，已写入 %1 行...").arg(written));
}

QString exportFailureText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        return e.message();
    } catch (const std::bad_alloc&) {
        return QString::fromUtf8("导出失败：内存不足");
    } catch (const std::exception& e) {
        return QString::fromUtf8("导出失败：") + QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QString::fromUtf8("导出失败");
}

} // namespace kx::report
