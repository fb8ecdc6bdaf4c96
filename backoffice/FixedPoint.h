#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "kxbackofficeengine_export.h"

namespace kx::backoffice {

// Integer minor units as decimal text with exactly `scale` digits after the point:
// (123456, 2) gives "1234.56", (-5, 2) gives "-0.05".
KXBACKOFFICEENGINE_EXPORT QString formatFixed(std::int64_t units, int scale);
// Decimal text with at most `scale` digits after the point as integer units; nullopt for text
// that is not such a number or does not fit.
KXBACKOFFICEENGINE_EXPORT std::optional<std::int64_t> parseFixed(const QString& text, int scale);

} // namespace kx::backoffice
