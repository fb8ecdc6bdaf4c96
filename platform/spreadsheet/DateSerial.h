#pragma once

#include "platform/core/values/DateTime.h"

#include <optional>

#include "kxspreadsheet_export.h"

namespace kx::spreadsheet {

// Spreadsheet date serials: days since the epoch of the workbook's date system plus the
// fraction of the day. The 1900 system counts the non-existent 1900-02-29 as day 60, so
// serials before 1900-03-01 are one less than the plain day count. Serials below 1 are a time
// of day alone (day 0, 1899-12-30 here).
KXSPREADSHEET_EXPORT std::optional<double> toExcelSerial(const DateTime& value, bool date1904 = false);
// Null for serials outside the calendar a spreadsheet can show (negative, 60 in the 1900
// system, or beyond 9999-12-31).
KXSPREADSHEET_EXPORT std::optional<DateTime> fromExcelSerial(double serial, bool date1904 = false);

} // namespace kx::spreadsheet
