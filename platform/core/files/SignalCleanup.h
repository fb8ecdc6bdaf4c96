#pragma once

#include <QByteArray>

#include "kxcore_export.h"

namespace kx {

// Named temporary files that SIGTERM, SIGHUP or SIGINT must not leave behind. While a name is
// tracked, those signals remove it and then end the process as they would have. The handlers
// are installed on first use, and only for signals whose action is still the default one: a
// program with handlers of its own keeps them (and cleans up by unwinding).
//
// Returns a ticket for untrackTemporaryName(), or -1 when all places are taken (the name is then
// removed only by the next write to its folder).
KXCORE_EXPORT int trackTemporaryName(const QByteArray& path);
KXCORE_EXPORT void untrackTemporaryName(int ticket);

} // namespace kx
