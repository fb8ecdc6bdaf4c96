/*
 * Keeps one process-wide wait state and routes each request to a handler, standard error or a real
 * window. ShowWaitForm records the text first and then picks the route, so the queries answer
 * alike on all three. The window is built on the first real show, reused for later texts and
 * deleted on close.
 */
#include "packages/kxmoLib/WaitForm.h"

#include "packages/kxLib/MsgBox.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <iostream>

namespace kx {

namespace {
struct WaitFormState {
    WaitFormHandler handler;
    bool batch = false;
    bool shown = false;
    QString text;
    // QPointer turns null when the widget is destroyed elsewhere, so the next show builds a new
    // window. The label is the window's child and goes with it, which is why testing the window
    // alone is enough.
    QPointer<QFrame> window;
    QPointer<QLabel> label;
};

WaitFormState& state()
{
    static WaitFormState s;
    return s;
}

void showWindow(WaitFormState& s)
{
    if (!s.window) {
        auto* window = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        window->setObjectName(QStringLiteral("kxWaitForm"));
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        // A message box of the work in progress must stay readable.
        SetHiddenUnderMessageBoxes(window);
        window->setFrameStyle(QFrame::Box | QFrame::Plain);
        window->setLineWidth(1);
        auto* label = new QLabel(window);
        // Plain text keeps characters such as < in a message from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setMinimumWidth(240);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(24, 16, 24, 16);
        layout->addWidget(label);
        s.window = window;
        s.label = label;
    }
    s.label->setText(s.text);
    // Resize before centring, because the position is computed from the frame's new size.
    s.window->adjustSize();
    const QWidget* anchor = QApplication::activeWindow();
    const QRect area = anchor ? anchor->frameGeometry()
                              : (QGuiApplication::primaryScreen()
                                     ? QGuiApplication::primaryScreen()->availableGeometry()
                                     : QRect());
    // Without an active window or a screen the rectangle is invalid and the window stays where it
    // is.
    if (area.isValid()) {
        QRect r = s.window->frameGeometry();
        r.moveCenter(area.center());
        s.window->move(r.topLeft());
    }
    s.window->show();
    s.window->raise();
    // The caller keeps the event loop busy after this call: paint now, and take no input.
    s.window->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool canShowWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }
} // namespace

void ShowWaitForm(const QString& text)
{
    WaitFormState& s = state();
    s.shown = true;
    s.text = text;
    if (s.handler) {
        // Call a copy: a handler that replaces itself through setWaitFormHandler would otherwise
        // destroy the function being run.
        const WaitFormHandler call = s.handler;
        call(WaitFormEvent::Show, text);
        return;
    }
    if (s.batch || !canShowWindows()) {
        std::cerr << text.toUtf8().constData() << std::endl;
        return;
    }
    showWindow(s);
}

void CloseWaitForm()
{
    WaitFormState& s = state();
    s.shown = false;
    s.text.clear();
    if (s.handler) {
        const WaitFormHandler call = s.handler;
        call(WaitFormEvent::Close, QString());
    }
    // Runs after a handler too, so a window opened before the handler was installed still goes
    // away.
    if (s.window)
        delete s.window.data();
}

bool WaitFormShown() { return state().shown; }
QString WaitFormText() { return state().text; }

WaitFormHandler setWaitFormHandler(WaitFormHandler handler)
{
    WaitFormHandler previous = std::move(state().handler);
    state().handler = std::move(handler);
    return previous;
}

void SetWaitFormBatchMode(bool on) { state().batch = on; }
bool WaitFormBatchMode() { return state().batch; }

} // namespace kx
