#pragma once

#include <QString>

namespace kx {

// The program's own folders under the XDG base directories, as Qt finds them:
// $XDG_CONFIG_HOME/kx and $XDG_DATA_HOME/kx, or ~/.config/kx and ~/.local/share/kx when the
// variable is unset, empty or not absolute. Neither folder is created here.
QString configFolder();
QString dataFolder();

} // namespace kx
