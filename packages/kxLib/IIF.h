#pragma once

#include "platform/core/values/Variant.h"

namespace kx {

// The inline if over Variants: a when cond, else b. Both are evaluated by the caller.
inline Variant IIF(bool cond, const Variant& a, const Variant& b) { return cond ? a : b; }

} // namespace kx
