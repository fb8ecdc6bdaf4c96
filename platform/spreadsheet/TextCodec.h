#pragma once

// The readers decode text with the product's one rule, which lives in platform/core so that
// the back office shares it.
#include "platform/core/TextEncoding.h"

namespace kx::spreadsheet {

using kx::isValidUtf8;
using kx::toUtf8;
using kx::utf8OrGb18030;

} // namespace kx::spreadsheet
