/*
 * Converts between DateTime serials, counted from 1899-12-30, and a workbook's serials in the 1900
 * or 1904 date system. Each function undoes the other's shift, and a value it rejects gives
 * nullopt rather than a clamped date.
 */
#include "platform/spreadsheet/DateSerial.h"

#include <cmath>

namespace kx::spreadsheet {

namespace {
// 1904-01-01 counted from 1899-12-30.
constexpr double Epoch1904Offset = 1462;
// 1900-03-01 counted from 1899-12-30.
constexpr double FirstTrueSerial = 61;
// 9999-12-31 counted from 1899-12-30, plus one day.
constexpr double SerialLimit = 2958466;
} // namespace

std::optional<double> toExcelSerial(const DateTime& value, bool date1904)
{
    double serial = value.toSerial();
    if (date1904) {
        serial -= Epoch1904Offset;
        if (serial < 0)
            return std::nullopt;
        return serial;
    }
    if (serial < 0)
        return std::nullopt;
    // 1900-01-01 goes from 2 to 1 and 1900-02-28 from 60 to 59; from 61 on both counts agree.
    if (serial >= 1 && serial < FirstTrueSerial) {
        serial -= 1; // 1900-01-01 is day 1
        if (serial < 1)
            return std::nullopt; // 1899-12-31 has no serial of its own
    }
    if (serial >= SerialLimit)
        return std::nullopt;
    return serial;
}

std::optional<DateTime> fromExcelSerial(double serial, bool date1904)
{
    // NaN fails every comparison, so without the isfinite test it would reach fromSerial.
    if (!std::isfinite(serial) || serial < 0)
        return std::nullopt;
    if (date1904) {
        serial += Epoch1904Offset;
    } else if (serial >= 1 && serial < FirstTrueSerial - 1) {
        serial += 1;
    } else if (serial >= FirstTrueSerial - 1 && serial < FirstTrueSerial) {
        return std::nullopt; // 1900-02-29 does not exist
    }
    // Tested after the shift, so 1904 serials must stay below 2958466 - 1462 = 2957004.
    if (serial >= SerialLimit)
        return std::nullopt;
    return DateTime::fromSerial(serial);
}

} // namespace kx::spreadsheet
