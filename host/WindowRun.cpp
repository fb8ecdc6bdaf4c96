#include "host/WindowRun.h"

#include "platform/components/TForm.h"

#include <QEvent>
#include <QEventLoop>

namespace kx::host {

namespace {
// Ends the loop when the watched window is closed or hidden.
class CloseWatcher : public QObject {
public:
    CloseWatcher(QWidget* window, QEventLoop& loop) : loop_(loop) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            loop_.exit();
        return false;
    }

private:
    QEventLoop& loop_;
};
} // namespace

void showWindowUntilClosed(TForm& window)
{
    QEventLoop loop;
    QObject::connect(&window, &QObject::destroyed, &loop, [&loop] { loop.exit(); });
    // Qt drops an event filter from the window once the filter is destroyed.
    CloseWatcher watcher(&window, loop);
    window.show();
    if (window.isVisible())
        loop.exec();
}

} // namespace kx::host
