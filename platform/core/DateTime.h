#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>

namespace kx {

// A calendar date and a time of day without time zone, as the back office stores them.
class DateTime {
public:
    constexpr DateTime() = default;
    DateTime(const QDate& date, int msecsOfDay = 0);
    static DateTime fromQDateTime(const QDateTime& dt);
    // "2024-01-31", "2024-01-31T10:20:30", "2024-01-31 10:20:30", optional ".mmm" and a trailing
    // zone designator, which is dropped.
    static std::optional<DateTime> parseIso(QStringView text);

    QDate date() const;
    int msecsOfDay() const { return msecs_; }
    QDateTime toQDateTime() const;
    bool hasTime() const { return msecs_ != 0; }
    std::int64_t julianDay() const { return jd_; }
    // Days since 1899-12-30 plus the fraction of the day, as spreadsheets count.
    double toSerial() const;
    static DateTime fromSerial(double serial);

    // "yyyy-mm-dd", followed by " hh:mm:ss" when the time is not zero.
    QString toString() const;

    auto operator<=>(const DateTime&) const = default;

private:
    std::int64_t jd_ = 0;   // Julian day number
    std::int32_t msecs_ = 0; // milliseconds since midnight
};

} // namespace kx
