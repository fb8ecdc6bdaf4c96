/*
 * Keeps one handler for the whole program: installing swaps it, and each error looks it up afresh,
 * falling back to a message box.
 */
#include "platform/widgets/ApplicationException.h"

#include <QApplication>
#include <QMessageBox>

namespace kx {

namespace {
ApplicationExceptionHandler& slot()
{
    // Built on first use, so a handler may be installed during static initialization.
    static ApplicationExceptionHandler h;
    return h;
}
} // namespace

ApplicationExceptionHandler setApplicationExceptionHandler(ApplicationExceptionHandler handler)
{
    ApplicationExceptionHandler previous = std::move(slot());
    slot() = std::move(handler);
    return previous;
}

void handleApplicationException(const Exception& error)
{
    if (const ApplicationExceptionHandler& h = slot()) {
        h(error);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          error.message());
}

} // namespace kx
