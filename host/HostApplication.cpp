/*
 * Wraps Qt's event delivery so that an Exception thrown by a handler becomes an error box and the
 * event loop goes on.
 */
#include "host/HostApplication.h"

#include "packages/kxLib/MsgBox.h"
#include "platform/core/base/Exception.h"

namespace kx::host {

void showApplicationException(const Exception& error)
{
    kxMsgBox(error.message(), QString(), MB_ICONERROR);
}

HostApplication::HostApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool HostApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        showApplicationException(e);
    }
    // Reached only after a caught Exception: the event counts as not handled.
    return false;
}

} // namespace kx::host
