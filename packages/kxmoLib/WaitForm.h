#pragma once

#include "platform/core/base/ScopedHandler.h"

#include <QString>
#include <functional>

#include "kxmoLib_export.h"

namespace kx {

// Shows the wait window with text, or replaces its text when it is already shown. The window
// is small, frameless and stays on top; it is painted at once, since the caller keeps the
// user-interface thread busy afterwards. While a kxMsgBox is shown the wait window is hidden,
// and it comes back when the box closes.
//
// Instead of showing anything: with a handler installed the handler gets each call; in batch
// mode (or without a widget application) each text goes to standard error as a line.
KXMOLIB_EXPORT void ShowWaitForm(const QString& text);
// Closes the wait window; nothing happens when none is shown.
KXMOLIB_EXPORT void CloseWaitForm();

// Whether the wait window is shown, and its text (for the real window and the batch mode).
KXMOLIB_EXPORT bool WaitFormShown();
KXMOLIB_EXPORT QString WaitFormText();

enum class WaitFormEvent { Show,
                           Close };
using WaitFormHandler = std::function<void(WaitFormEvent event, const QString& text)>;

// Installs a handler (an empty one removes it) and returns the one installed before. The
// handler gets every call: Show with the text, Close with an empty text.
KXMOLIB_EXPORT WaitFormHandler setWaitFormHandler(WaitFormHandler handler);

using ScopedWaitFormHandler = ScopedHandler<WaitFormHandler, &setWaitFormHandler>;

KXMOLIB_EXPORT void SetWaitFormBatchMode(bool on);
KXMOLIB_EXPORT bool WaitFormBatchMode();

} // namespace kx
