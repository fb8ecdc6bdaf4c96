#pragma once

#include "platform/core/values/Variant.h"

#include <QString>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// What a report value becomes in a spreadsheet cell, the same for every workbook format.
struct KXSPREADSHEET_EXPORT CellValue {
    enum class Kind { Blank,
                      Text,
                      Number,
                      Boolean,
                      Date };
    Kind kind = Kind::Blank;
    double number = 0; // Number; Date: the 1900-system serial
    bool boolean = false;
    bool hasTime = false; // Date: not at midnight
    QString text; // Text

    // Null is blank; texts and arrays are text; integers, doubles and decimals are numbers;
    // dates are serials, except dates a spreadsheet cannot show (before 1900), which stay
    // their text so that nothing is lost.
    static CellValue of(const Variant& value);
};

} // namespace kx::spreadsheet
