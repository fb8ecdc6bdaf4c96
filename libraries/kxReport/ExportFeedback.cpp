#include "libraries/kxReport/ExportFeedback.h"

#include "packages/kxmoLib/WaitForm.h"
#include "platform/core/base/KeepAlive.h"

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
    // A window waiting for the export keeps painting (platform/core/base/KeepAlive.h).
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

} // namespace kx::report
