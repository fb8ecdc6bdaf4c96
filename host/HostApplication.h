#pragma once

#include "platform/core/base/Exception.h"

#include <QApplication>

namespace kx::host {

// The Qt application of kxhost. Errors of the run time that leave an event handler (a click
// handler whose dataset raised, for example) end here and are shown, as the application's
// default handling does, instead of ending the program.
// The host's default handling of run-time errors: a message box with the error icon (standard
// error in batch runs).
void showApplicationException(const Exception& error);

class HostApplication : public QApplication {
    Q_OBJECT
public:
    HostApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace kx::host
