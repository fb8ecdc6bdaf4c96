#pragma once

#include "platform/core/base/Exception.h"

#include <functional>

#include "kxplatform_export.h"

namespace kx {

// The application's default handling of a run-time error that leaves an event handler (a
// click handler whose dataset raised): the message is shown and the program goes on. Without
// a handler installed the message goes to a plain critical message box.
using ApplicationExceptionHandler = std::function<void(const Exception& error)>;

// Installs a handler (an empty one restores the default) and returns the previous one.
KXPLATFORM_EXPORT ApplicationExceptionHandler setApplicationExceptionHandler(ApplicationExceptionHandler handler);
KXPLATFORM_EXPORT void handleApplicationException(const Exception& error);

} // namespace kx
