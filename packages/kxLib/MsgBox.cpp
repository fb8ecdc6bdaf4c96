/*
 * Answers a message box request by the first route that applies: an installed answerer that gives
 * a non-zero answer, an installed handler, printed text in batch mode or without a QApplication,
 * and last a modal Qt box. The handler and print routes return the answer of the default button.
 * The flags are split by masks into buttons, icon and default button, and buttonsFor() is the one
 * table behind both the box and the default answer.
 */
#include "packages/kxLib/MsgBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QWidget>
#include <iostream>

namespace kx {

namespace {
// A function-local static is built on first use, so a handler can be installed even while other
// files' globals are being initialised.
MsgBoxHandler& installedHandler()
{
    static MsgBoxHandler handler;
    return handler;
}

MsgBoxAnswerer& installedAnswerer()
{
    static MsgBoxAnswerer answerer;
    return answerer;
}

bool& batchMode()
{
    static bool on = false;
    return on;
}

// The low four bits choose the buttons and the next four the icon: 0x34 splits into 0x04 for the
// buttons and 0x30 for the icon.
int buttonsOf(int flags) { return flags & 0x0F; }
int iconOf(int flags) { return flags & 0xF0; }
bool secondIsDefault(int flags) { return (flags & MB_DEFBUTTON2) != 0; }

void print(const QString& text, const QString& caption, int flags)
{
    // Messages with no icon or the information icon go to standard output; the others, questions
    // included, go to standard error.
    const int icon = iconOf(flags);
    const bool plain = icon == 0 || icon == MB_ICONINFORMATION;
    std::ostream& out = plain ? std::cout : std::cerr;
    const QString shownCaption = caption.isEmpty() ? DefaultMsgBoxCaption() : caption;
    if (!shownCaption.isEmpty())
        out << shownCaption.toUtf8().constData() << ": ";
    out << text.toUtf8().constData() << std::endl;
}

QMessageBox::Icon iconFor(int flags)
{
    switch (iconOf(flags)) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

struct ButtonAnswer {
    QMessageBox::StandardButton button;
    int answer;
};

// The order matters: the first entry is the default button and the second is the one MB_DEFBUTTON2
// selects. An unlisted button value gives a lone OK, so the list is not empty and front() is
// valid.
std::vector<ButtonAnswer> buttonsFor(int flags)
{
    using B = QMessageBox;
    switch (buttonsOf(flags)) {
    case MB_OKCANCEL: return {{B::Ok, IDOK}, {B::Cancel, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{B::Abort, IDABORT}, {B::Retry, IDRETRY}, {B::Ignore, IDIGNORE}};
    case MB_YESNOCANCEL: return {{B::Yes, IDYES}, {B::No, IDNO}, {B::Cancel, IDCANCEL}};
    case MB_YESNO: return {{B::Yes, IDYES}, {B::No, IDNO}};
    case MB_RETRYCANCEL: return {{B::Retry, IDRETRY}, {B::Cancel, IDCANCEL}};
    default: return {{B::Ok, IDOK}};
    }
}

// Texts written for the Windows message box break lines with CR LF (or LF CR); a plain-text
// label wants LF alone.
QString displayText(QString text)
{
    // The pairs must go before the single CR, or the CR LF in "a\r\nb" would become two line
    // breaks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

constexpr const char* HiddenUnderBoxesProperty = "kxHiddenUnderMessageBoxes";

// Hides the marked windows for the box's lifetime, then shows those still there again and
// paints them at once: the caller usually goes on working without returning to the loop.
class MarkedWindowsHidden {
public:
    MarkedWindowsHidden()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // Only windows visible now are remembered, so the destructor does not show one that
            // was hidden beforehand.
            if (w->isVisible() && IsHiddenUnderMessageBoxes(w)) {
                hidden_.push_back(w);
                w->hide();
            }
        }
    }
    ~MarkedWindowsHidden()
    {
        bool shown = false;
        // A QPointer turns null when its widget is destroyed, which can happen while the box runs
        // its event loop.
        for (const QPointer<QWidget>& w : hidden_) {
            if (w) {
                w->show();
                w->raise();
                w->repaint();
                shown = true;
            }
        }
        // Lets the pending paint and window events through but holds back clicks and keys, which
        // could otherwise start new work inside the caller's.
        if (shown)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    MarkedWindowsHidden(const MarkedWindowsHidden&) = delete;
    MarkedWindowsHidden& operator=(const MarkedWindowsHidden&) = delete;

private:
    std::vector<QPointer<QWidget>> hidden_;
};

int showBox(const QString& text, const QString& caption, int flags)
{
    // Built first, so that marked windows are hidden before activeWindow() picks the parent, and
    // destroyed last, so that they return only after the box is gone.
    const MarkedWindowsHidden hidden;
    QMessageBox box(iconFor(flags), caption.isEmpty() ? DefaultMsgBoxCaption() : caption,
                    displayText(text), QMessageBox::NoButton, QApplication::activeWindow());
    // Qt would otherwise guess the format and could show text that looks like HTML as rich text.
    box.setTextFormat(Qt::PlainText);
    const std::vector<ButtonAnswer> buttons = buttonsFor(flags);
    QMessageBox::StandardButtons all;
    for (const ButtonAnswer& b : buttons)
        all |= b.button;
    box.setStandardButtons(all);
    // Qt picks the escape button as Windows does: the only button, else Cancel, else No.
    box.setDefaultButton(secondIsDefault(flags) && buttons.size() > 1 ? buttons[1].button : buttons.front().button);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    const QMessageBox::StandardButton clicked = box.standardButton(box.clickedButton());
    for (const ButtonAnswer& b : buttons) {
        if (b.button == clicked)
            return b.answer;
    }
    // Reached when the clicked button matches no entry: the answer is Cancel where the box has it,
    // else that of the first button.
    return all.testFlag(QMessageBox::Cancel) ? IDCANCEL : buttons.front().answer;
}
} // namespace

namespace {
QString& defaultCaption()
{
    static QString caption;
    return caption;
}
} // namespace

void SetDefaultMsgBoxCaption(const QString& caption) { defaultCaption() = caption; }

QString DefaultMsgBoxCaption()
{
    // An empty caption counts as not set. The display name exists only with a QGuiApplication, so
    // a console program falls back to its application name.
    if (!defaultCaption().isEmpty())
        return defaultCaption();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return QGuiApplication::applicationDisplayName();
    return QCoreApplication::applicationName();
}

int defaultMsgBoxAnswer(int flags)
{
    // Must pick the same button as showBox() does. MB_YESNO with MB_DEFBUTTON2 gives IDNO, while a
    // lone OK with that flag still gives IDOK for want of a second button.
    const std::vector<ButtonAnswer> buttons = buttonsFor(flags);
    return secondIsDefault(flags) && buttons.size() > 1 ? buttons[1].answer : buttons.front().answer;
}

int kxMsgBox(const QString& text, const QString& caption, int flags)
{
    // Copies: a handler may install another one while it runs.
    if (const MsgBoxAnswerer answerer = installedAnswerer()) {
        // An answer of 0 means that the answerer declines, and the message goes on to the next
        // route.
        if (const int answer = answerer(text, caption, flags); answer != 0)
            return answer;
    }
    if (const MsgBoxHandler handler = installedHandler()) {
        handler(text, caption, flags);
        return defaultMsgBoxAnswer(flags);
    }
    // QMessageBox is a widget and needs a QApplication. The cast gives null for a plain
    // QCoreApplication or QGuiApplication, and also when no application object exists.
    if (batchMode() || !qobject_cast<QApplication*>(QCoreApplication::instance())) {
        print(text, caption, flags);
        return defaultMsgBoxAnswer(flags);
    }
    return showBox(text, caption, flags);
}

MsgBoxAnswerer setMsgBoxAnswerer(MsgBoxAnswerer answerer)
{
    MsgBoxAnswerer previous = std::move(installedAnswerer());
    installedAnswerer() = std::move(answerer);
    return previous;
}

MsgBoxHandler setMsgBoxHandler(MsgBoxHandler handler)
{
    MsgBoxHandler previous = std::move(installedHandler());
    installedHandler() = std::move(handler);
    return previous;
}

void SetHiddenUnderMessageBoxes(QWidget* window)
{
    // The mark is a dynamic property of the window, so it vanishes with the window and no separate
    // list has to be kept in step.
    if (window)
        window->setProperty(HiddenUnderBoxesProperty, true);
}

bool IsHiddenUnderMessageBoxes(const QWidget* window)
{
    return window && window->property(HiddenUnderBoxesProperty).toBool();
}

void SetMsgBoxBatchMode(bool on) { batchMode() = on; }
bool MsgBoxBatchMode() { return batchMode(); }

} // namespace kx
