#pragma once

#include <QString>
#include <cstdint>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Whether a number format shows dates or times. The code the file gives decides, whatever
// the index: writers redefine built-in indices (one writes its own codes from 50 up). Only
// an index without a code falls back to the built-in date formats (14–22, the CJK ones
// 27–36 and 50–58, 45–47).
KXSPREADSHEET_EXPORT bool isDateFormat(std::uint16_t formatIndex, const QString& code);

// Whether a format code shows dates or times: y, m, d, h or s in its first section outside
// quoted text, escapes and bracketed sections, or elapsed time ([h], [mm], [ss]).
KXSPREADSHEET_EXPORT bool isDateFormatCode(const QString& code);

// Whether a built-in format index (one the file gives no code for) is a date format.
KXSPREADSHEET_EXPORT bool isBuiltInDateFormat(std::uint16_t formatIndex);

} // namespace kx::spreadsheet
