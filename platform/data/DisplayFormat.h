#pragma once

#include "platform/core/values/DateTime.h"
#include "platform/core/values/Decimal.h"

#include <QString>

#include "kxplatform_export.h"

namespace kx {

// Number formats in the component library's style: "#,##0.00", "0.###", "0.00;(0.00);-",
// literal text around the digits (quoted or plain). Up to three sections separated by ";":
// positive (and zero), negative (shown without its sign), zero. "," anywhere in the integer
// part groups thousands with ","; "0" is a digit always shown, "#" one shown when significant.
// Rounding is half away from zero, done on the exact decimal value.
KXPLATFORM_EXPORT QString formatDecimal(const Decimal& value, const QString& format);
// A double goes through its shortest exact decimal form, so 0.125 rounds to 0.13.
KXPLATFORM_EXPORT QString formatDouble(double value, const QString& format);

// Date formats: yyyy yy m mm d dd h hh n nn s ss z zzz ("mm" right after an hour means
// minutes); other characters, and text in quotes, are copied.
KXPLATFORM_EXPORT QString formatDateTime(const DateTime& value, const QString& format);

} // namespace kx
