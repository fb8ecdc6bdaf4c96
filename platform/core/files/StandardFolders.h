#pragma once

#include <QString>

#include "kxcore_export.h"

namespace kx {

// The program's own folders under the XDG base directories, as Qt finds them:
// $XDG_CONFIG_HOME/kx and $XDG_DATA_HOME/kx, or ~/.config/kx and ~/.local/share/kx when the
// variable is unset, empty or not absolute. Neither folder is created here.
KXCORE_EXPORT QString configFolder();
KXCORE_EXPORT QString dataFolder();

} // namespace kx
