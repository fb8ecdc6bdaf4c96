#pragma once

#include "platform/core/ScopedHandler.h"

#include <QString>

class QWidget;
#include <functional>

#include "kxLib_export.h"

namespace kx {

// Message-box flags and answers, with the values of the Windows message box.
enum MsgBoxFlag : int {
    MB_OK = 0x00,
    MB_OKCANCEL = 0x01,
    MB_ABORTRETRYIGNORE = 0x02,
    MB_YESNOCANCEL = 0x03,
    MB_YESNO = 0x04,
    MB_RETRYCANCEL = 0x05,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
    MB_DEFBUTTON2 = 0x100, // the second button is the default one
};
enum MsgBoxAnswer : int {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// Shows a modal message box over the active window. flags: the buttons in the low four bits
// (0 = OK only), the icon in the next four (0 plain, 16 error, 32 question, 48 warning,
// 64 information), MB_DEFBUTTON2 to make the second button the default one (the first is
// otherwise). An empty caption shows the application's display name. Returns the answer
// (IDOK for a box with only OK).
//
// Instead of showing anything:
//  - with an answerer installed (setMsgBoxAnswerer), the answerer gets text, caption (as
//    passed) and flags and gives the answer, unless it gives 0;
//  - else with a handler installed (setMsgBoxHandler), the handler gets text, caption and
//    flags, and the answer is the box's default button;
//  - in batch mode, or when the process has no widget application, "caption: text" goes to
//    standard output for a plain box (flags without an icon, or the information icon) and to
//    standard error for the error, warning and question icons; the caption is the default one
//    when empty; line breaks in the text are written as they are. The answer is the default
//    button.
KXLIB_EXPORT int kxMsgBox(const QString& text, const QString& caption = QString(), int flags = 0);

using MsgBoxHandler = std::function<void(const QString& text, const QString& caption, int flags)>;

// Installs a handler (an empty one removes it) and returns the one installed before.
KXLIB_EXPORT MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler);

// Installs a handler for the lifetime of this object, then puts the previous one back.
using ScopedMsgBoxHandler = ScopedHandler<MsgBoxHandler, &setMsgBoxHandler>;

// Answers boxes in place of the user: returns one of the box's answers (IDYES, IDNO, ...), or 0
// to leave the box to the handler, batch mode or the user.
using MsgBoxAnswerer = std::function<int(const QString& text, const QString& caption, int flags)>;

// Installs an answerer (an empty one removes it) and returns the one installed before.
KXLIB_EXPORT MsgBoxAnswerer setMsgBoxAnswerer(MsgBoxAnswerer answerer);
using ScopedMsgBoxAnswerer = ScopedHandler<MsgBoxAnswerer, &setMsgBoxAnswerer>;

// The answer of a box nobody sees: its default button.
KXLIB_EXPORT int defaultMsgBoxAnswer(int flags);

// Marks a top-level window that must never cover a message box (the wait window, which stays
// on top): while a box is shown, every marked window that is visible is hidden, and it is
// shown again when the box closes.
KXLIB_EXPORT void SetHiddenUnderMessageBoxes(QWidget* window);
KXLIB_EXPORT bool IsHiddenUnderMessageBoxes(const QWidget* window);

KXLIB_EXPORT void SetMsgBoxBatchMode(bool on);
KXLIB_EXPORT bool MsgBoxBatchMode();

// The caption kxMsgBox shows for an empty one: the one set here (the host sets its window's
// title), else the application's display name.
KXLIB_EXPORT QString DefaultMsgBoxCaption();
KXLIB_EXPORT void SetDefaultMsgBoxCaption(const QString& caption);

} // namespace kx
