/*
 * Keeps a moment as a Julian day number and the milliseconds of that day, without a time zone, and
 * converts it to and from calendar fields, ISO text, serial day numbers and Qt's types. Calendar
 * arithmetic counts days from 1970-01-01, and the constants below shift between that count, Julian
 * days and serials. Text is fully checked before it becomes a value, whereas the numeric factories
 * only limit the time to the day.
 */
#include "platform/core/values/DateTime.h"

#include <QByteArray>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kx {

namespace {

constexpr std::int64_t kJulianDayOfUnixEpoch = 2440588; // 1970-01-01
constexpr std::int64_t kJulianDayOfSerialZero = 2415019; // 1899-12-30

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d)
{
    // The year is counted from March, so January and February belong to the year before and the
    // leap day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe 135080;
    // 4 * 146097 + 135080 - 719468 gives 0.
    y -= m <= 2;
    // Division truncates towards zero, so 399 is subtracted to round negative years down: -1 gives
    // era -1 and yoe 399, never a negative yoe.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// The inverse of daysFromCivil, using the same 400-year eras of 146097 days and years that begin
// in March.
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era, 0
    // to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // Months 10 and 11 of the March-based year are January and February, which belong to the next
    // calendar year.
    y += m <= 2;
}

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// Reads exactly count digits and sets out only on success. Running past the end returns false, so
// callers may try a position without checking the length first.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out)
{
    if (pos + count > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        const char c = s[i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// A zone designator: Z, +hh, +hh:mm or +hhmm (or with -). Checked, then dropped.
bool zoneDesignator(std::string_view s)
{
    // No designator is fine too. A given offset does not shift the time: 10:00+02:00 is kept as
    // 10:00.
    if (s.empty()) return true;
    if (s == "Z" || s == "z") return true;
    if (s[0] != '+' && s[0] != '-') return false;
    int hh = 0, mm = 0;
    if (s.size() == 3) return digits(s, 1, 2, hh) && hh <= 23;
    if (s.size() == 6 && s[3] == ':') return digits(s, 1, 2, hh) && digits(s, 4, 2, mm) && hh <= 23 && mm <= 59;
    if (s.size() == 5) return digits(s, 1, 2, hh) && digits(s, 3, 2, mm) && hh <= 23 && mm <= 59;
    return false;
}

void put2(char* p, int v)
{
    p[0] = char('0' + v / 10);
    p[1] = char('0' + v % 10);
}

} // namespace

// An invalid date becomes Julian day 0, and a time outside the day is moved to its nearest end.
DateTime::DateTime(const QDate& date, int msecsOfDay)
    : jd_(date.isValid() ? date.toJulianDay() : 0),
      msecs_(msecsOfDay < 0 ? 0 : (msecsOfDay >= MsecsPerDay ? MsecsPerDay - 1 : msecsOfDay))
{
}

DateTime DateTime::fromQDateTime(const QDateTime& dt)
{
    return DateTime(dt.date(), dt.time().isValid() ? dt.time().msecsSinceStartOfDay() : 0);
}

DateTime DateTime::fromJulianDay(std::int64_t julianDay, int msecsOfDay)
{
    DateTime d;
    d.jd_ = julianDay;
    d.msecs_ = msecsOfDay < 0 ? 0 : (msecsOfDay >= MsecsPerDay ? MsecsPerDay - 1 : msecsOfDay);
    return d;
}

// The calendar fields are not checked here; parseIso does that before calling. Too large a time is
// cut off, not carried over: hour 24 gives the last millisecond of the same day.
DateTime DateTime::fromCivil(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return fromJulianDay(daysFromCivil(year, unsigned(month), unsigned(day)) + kJulianDayOfUnixEpoch,
                         ((hour * 60 + minute) * 60 + second) * 1000 + msec);
}

DateTime DateTime::fromPacked(std::int64_t packed)
{
    std::int64_t jd = packed / MsecsPerDay;
    std::int64_t ms = packed % MsecsPerDay;
    // The remainder of a negative number is negative, so a day is borrowed to keep the time within
    // 0 to MsecsPerDay - 1. For -1 this gives day -1 and its last millisecond.
    if (ms < 0) {
        ms += MsecsPerDay;
        --jd;
    }
    DateTime d;
    d.jd_ = jd;
    d.msecs_ = static_cast<std::int32_t>(ms);
    return d;
}

std::optional<DateTime> DateTime::parseIso(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    int y, mo, d;
    // The length test comes before s[4] and s[7] are read, which keeps both within the text.
    if (!digits(s, 0, 4, y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-'
        || !digits(s, 8, 2, d))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > daysInMonth(y, mo)) return std::nullopt;
    int h = 0, mi = 0, sec = 0, ms = 0;
    std::size_t pos = 10;
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == 't' || s[pos] == ' ')) {
        ++pos;
        // After the separator, hours and minutes are required; seconds and their fraction are
        // optional.
        if (!digits(s, pos, 2, h) || pos + 2 >= s.size() || s[pos + 2] != ':' || !digits(s, pos + 3, 2, mi))
            return std::nullopt;
        pos += 5;
        if (pos < s.size() && s[pos] == ':') {
            if (!digits(s, pos + 1, 2, sec)) return std::nullopt;
            pos += 3;
            if (pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
                ++pos;
                const std::size_t start = pos;
                int scale = 1000;
                while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                    // The scale runs 100, 10, 1 and then 0, so ".5" gives 500 ms, ".1234" gives
                    // 123 ms, and any number of further digits adds nothing.
                    scale /= 10; // digits past the milliseconds are dropped
                    ms += (s[pos] - '0') * scale;
                    ++pos;
                }
                if (pos == start) return std::nullopt;
            }
        }
        // A leap second written as 60 is refused, as is hour 24.
        if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
    }
    // Whatever remains must be a zone designator, so trailing text makes the whole value invalid.
    // A zone may also follow a date without a time.
    if (!zoneDesignator(s.substr(pos))) return std::nullopt;
    return fromCivil(y, mo, d, h, mi, sec, ms);
}

std::optional<DateTime> DateTime::parseIso(QStringView text)
{
    // The limit is the size of the buffer below and counts surrounding spaces, which are trimmed
    // only later.
    if (text.size() > 64) return std::nullopt;
    char buf[64];
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 0x7f) return std::nullopt;
        buf[i] = static_cast<char>(c);
    }
    return parseIso(std::string_view(buf, std::size_t(text.size())));
}

QDate DateTime::date() const
{
    return QDate::fromJulianDay(jd_);
}

QDateTime DateTime::toQDateTime() const
{
    return QDateTime(date(), QTime::fromMSecsSinceStartOfDay(msecs_));
}

double DateTime::toSerial() const
{
    // The whole part counts days from 1899-12-30 and the fraction is the share of the day: noon on
    // 1900-01-01 is 2.5.
    return double(jd_ - kJulianDayOfSerialZero) + double(msecs_) / MsecsPerDay;
}

DateTime DateTime::fromSerial(double serial)
{
    // Refusing these values also keeps the conversion to an integer day within range; the result
    // is then a default DateTime.
    if (!std::isfinite(serial) || std::fabs(serial) > 1e9) return DateTime();
    // Rounding down keeps the time of day non-negative for earlier dates too: -1.25 becomes day -2
    // plus 0.75, which is 1899-12-28 18:00.
    double days = std::floor(serial);
    auto ms = static_cast<std::int64_t>(std::llround((serial - days) * MsecsPerDay));
    // Rounding to milliseconds can reach a full day: 1.9999999999 gives MsecsPerDay, which becomes
    // midnight of day 2.
    if (ms >= MsecsPerDay) {
        ms -= MsecsPerDay;
        days += 1;
    }
    return fromJulianDay(static_cast<std::int64_t>(days) + kJulianDayOfSerialZero, int(ms));
}

// Returns the number of characters written and adds no terminating zero, so callers must use the
// length.
std::size_t DateTime::formatIso(char* buf, bool dateOnly) const
{
    std::int64_t y;
    unsigned m, d;
    civilFromDays(jd_ - kJulianDayOfUnixEpoch, y, m, d);
    std::size_t n;
    if (y >= 0 && y <= 9999) {
        const int yy = int(y);
        buf[0] = char('0' + yy / 1000);
        buf[1] = char('0' + yy / 100 % 10);
        buf[2] = char('0' + yy / 10 % 10);
        buf[3] = char('0' + yy % 10);
        n = 4;
    } else {
        n = std::size_t(std::snprintf(buf, 16, "%04lld", static_cast<long long>(y)));
    }
    buf[n] = '-';
    put2(buf + n + 1, int(m));
    buf[n + 3] = '-';
    put2(buf + n + 4, int(d));
    n += 6;
    if (dateOnly) return n;
    const int secs = msecs_ / 1000;
    buf[n] = 'T';
    put2(buf + n + 1, secs / 3600);
    buf[n + 3] = ':';
    put2(buf + n + 4, secs / 60 % 60);
    buf[n + 6] = ':';
    put2(buf + n + 7, secs % 60);
    n += 9;
    // Milliseconds appear only when there are any, and then with three digits: 50 gives ".050".
    if (const int ms = msecs_ % 1000) {
        buf[n] = '.';
        buf[n + 1] = char('0' + ms / 100);
        put2(buf + n + 2, ms % 100);
        n += 4;
    }
    return n;
}

QString DateTime::toString() const
{
    char buf[32];
    // Without a time of day only the date is shown, so a value at midnight reads as a plain date.
    std::size_t n = formatIso(buf, !hasTime());
    if (hasTime()) {
        // Seconds are the finest part shown.
        const char* t = static_cast<const char*>(std::memchr(buf, 'T', n));
        if (t) buf[t - buf] = ' ';
        const char* dot = static_cast<const char*>(std::memchr(buf, '.', n));
        if (dot) n = std::size_t(dot - buf);
    }
    return QString::fromLatin1(buf, qsizetype(n));
}

} // namespace kx
