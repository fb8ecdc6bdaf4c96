/*
 * Lets long work on the interface thread process events now and then while input is swallowed. The
 * outermost BusyPainting creates an Impl, which filters the application's events, and registers it
 * as the keep-alive handler; keepAlive() then pumps the event loop, and what the pump delivers
 * passes through eventFilter(). A depth counter shared by the scopes makes nested ones do nothing
 * but count.
 */
#include "platform/widgets/BusyPainting.h"

#include "platform/core/base/KeepAlive.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace kx {

namespace {
constexpr qint64 kPaintEveryMs = 50;
int g_depth = 0;

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}
} // namespace

// The application-wide filter of the outermost scope and its pump.
class BusyPainting::Impl : public QObject {
public:
    Impl() : modalAtStart_(QApplication::activeModalWidget())
    {
        clock_.start();
        if (qApp)
            qApp->installEventFilter(this);
    }
    ~Impl() override
    {
        // What was queued during the last stretch goes now, and is dropped as before.
        pump();
    }

    void pump()
    {
        if (!qApp)
            return;
        // Restarted before the events run, so a keepAlive() reached from one of their handlers
        // measures from the start of this pump and does not pump again within 50 ms.
        clock_.restart();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }

    void keepAlive()
    {
        if (clock_.elapsed() >= kPaintEveryMs)
            pump();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A box the work opens is the user's to answer.
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog that was already modal when the scope began stays filtered; only a different
        // one gets its input.
        if (modal && modal != modalAtStart_)
            return QObject::eventFilter(watched, event);
        if (isUserInput(event->type()))
            return true;
        if (event->type() == QEvent::Close && event->spontaneous() && watched->isWidgetType()) {
            // A close event starts out accepted, so swallowing it alone would read as consent to
            // close. A close() called from code is not spontaneous and passes.
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer clock_;
    QPointer<QWidget> modalAtStart_;
};

BusyPainting::BusyPainting()
{
    if (g_depth++ > 0)
        return;
    impl_ = std::make_unique<Impl>();
    previous_ = setKeepAliveHandler([impl = impl_.get()] { impl->keepAlive(); });
}

BusyPainting::~BusyPainting()
{
    --g_depth;
    if (!impl_)
        return;
    // The installed handler holds a raw pointer to the Impl, so it is replaced before the Impl
    // goes. The last pump in ~Impl still runs filtered, as the filter is removed only by QObject's
    // destructor.
    setKeepAliveHandler(std::move(previous_));
    impl_.reset();
}

bool BusyPainting::active() { return g_depth > 0; }

} // namespace kx
