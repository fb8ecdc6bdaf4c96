#pragma once

#include <QString>
#include <cstdint>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Whether a number format shows dates or times: the built-in date formats (14–22, the CJK
// ones 27–36 and 50–58, 45–47) or a format code with y, m, d, h or s outside quoted text,
// escapes and bracketed sections.
KXSPREADSHEET_EXPORT bool isDateFormat(std::uint16_t formatIndex, const QString& code);

} // namespace kx::spreadsheet
