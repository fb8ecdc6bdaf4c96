#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kxcore_export.h"

namespace kx {

// A calendar date and a time of day without time zone, as the back office stores them.
class KXCORE_EXPORT DateTime {
public:
    static constexpr std::int32_t MsecsPerDay = 86'400'000;

    constexpr DateTime() = default;
    DateTime(const QDate& date, int msecsOfDay = 0);
    static DateTime fromQDateTime(const QDateTime& dt);
    // A Julian day number and milliseconds since midnight (0 .. MsecsPerDay-1).
    static DateTime fromJulianDay(std::int64_t julianDay, int msecsOfDay = 0);
    static DateTime fromCivil(int year, int month, int day, int hour = 0, int minute = 0,
                              int second = 0, int msec = 0);
    // "2024-01-31", "2024-01-31T10:20:30", "2024-01-31 10:20:30", optional ".mmm" and a trailing
    // zone designator, which is dropped.
    static std::optional<DateTime> parseIso(QStringView text);
    static std::optional<DateTime> parseIso(std::string_view text);

    QDate date() const;
    int msecsOfDay() const { return msecs_; }
    QDateTime toQDateTime() const;
    bool hasTime() const { return msecs_ != 0; }
    std::int64_t julianDay() const { return jd_; }
    // Days since 1899-12-30 plus the fraction of the day, as spreadsheets count.
    double toSerial() const;
    static DateTime fromSerial(double serial);

    // One integer that orders as the value does (julian day * MsecsPerDay + msecs), and back.
    std::int64_t packed() const { return jd_ * MsecsPerDay + msecs_; }
    static DateTime fromPacked(std::int64_t packed);

    // "yyyy-mm-dd", followed by " hh:mm:ss" when the time is not zero.
    QString toString() const;
    // "yyyy-mm-dd" when dateOnly, else "yyyy-mm-ddThh:mm:ss" with ".mmm" when the milliseconds
    // are not zero. buf holds at least 32 bytes; returns the length.
    std::size_t formatIso(char* buf, bool dateOnly) const;

    auto operator<=>(const DateTime&) const = default;

private:
    std::int64_t jd_ = 0; // Julian day number
    std::int32_t msecs_ = 0; // milliseconds since midnight
};

} // namespace kx
