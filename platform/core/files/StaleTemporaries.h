#pragma once

#include <QString>

#include "kxcore_export.h"

namespace kx {

// Named temporary files of an in-place write, for file systems that offer no unnamed ones. The
// name tells which machine and process writes it (".NAME.kx-HOST-PID-RANDOM.tmp"), so that a
// later write to the same folder can remove those whose writer is gone: killed, or crashed.

// A fresh name for a temporary of target (an absolute path) in target's folder.
KXCORE_EXPORT QString temporaryNameFor(const QString& target);

// Removes the temporaries of target left by processes of this machine that no longer run. A
// process number in use again by a later process does not keep a temporary: the process that
// has it now started after the file was last written. Temporaries of other machines (a shared
// folder) are left alone: their writers cannot be asked.
KXCORE_EXPORT void removeStaleTemporaries(const QString& target);

} // namespace kx
