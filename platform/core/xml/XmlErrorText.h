#pragma once

#include <QString>

#include "kxcore_export.h"

namespace kx {

// An Expat error code (XML_Error) in the user's words.
KXCORE_EXPORT QString xmlErrorText(int expatError);

} // namespace kx
