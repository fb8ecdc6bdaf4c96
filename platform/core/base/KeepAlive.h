#pragma once

#include "platform/core/base/ScopedHandler.h"

#include <functional>

#include "kxcore_export.h"

namespace kx {

// Long work on the user-interface thread calls keepAlive() now and then (often is cheap); a
// user interface waiting for it installs a handler that repaints its windows there. Without a
// handler it does nothing, so code below the user interface may call it freely.
KXCORE_EXPORT void keepAlive();

using KeepAliveHandler = std::function<void()>;
// Installs a handler (an empty one removes it) and returns the one installed before.
KXCORE_EXPORT KeepAliveHandler setKeepAliveHandler(KeepAliveHandler handler);

using ScopedKeepAliveHandler = ScopedHandler<KeepAliveHandler, &setKeepAliveHandler>;

} // namespace kx
