/*
 * Checks a value made of a calendar date and a millisecond of the day, with no time zone. Texts
 * are parsed into it and written back out, and it is converted to and from spreadsheet serials and
 * a packed form. The tests share no state, and the round trips need each conversion to keep the
 * exact millisecond.
 */
#include "platform/core/values/DateTime.h"

#include <gtest/gtest.h>

using kx::DateTime;

namespace {

TEST(DateTime, ParsesIsoTextsAndDropsTheZone)
{
    struct Case {
        const char* text;
        int y, m, d, h, mi, s, ms;
    };
    // Fractions are read as decimal parts of a second and cut to three digits: ".1" gives 100 ms
    // and ".123456" gives 123.
    const Case cases[] = {
        {"2024-01-31", 2024, 1, 31, 0, 0, 0, 0},
        {"2024-01-31T10:20:30", 2024, 1, 31, 10, 20, 30, 0},
        {"2024-01-31 10:20:30", 2024, 1, 31, 10, 20, 30, 0},
        {"2024-01-31T10:20:30.123", 2024, 1, 31, 10, 20, 30, 123},
        {"2024-01-31T10:20:30.1", 2024, 1, 31, 10, 20, 30, 100},
        {"2024-01-31T10:20:30.123456", 2024, 1, 31, 10, 20, 30, 123},
        {"2024-01-31T10:20", 2024, 1, 31, 10, 20, 0, 0},
        {"2024-01-31T10:20:30Z", 2024, 1, 31, 10, 20, 30, 0},
        {"2024-01-31T10:20:30+08:00", 2024, 1, 31, 10, 20, 30, 0},
        {"2024-01-31T10:20:30-0530", 2024, 1, 31, 10, 20, 30, 0},
        {"2024-02-29", 2024, 2, 29, 0, 0, 0, 0},
        {"1899-12-30", 1899, 12, 30, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const auto dt = DateTime::parseIso(QString::fromLatin1(c.text));
        // ASSERT leaves the test here, so an empty result is never dereferenced below.
        ASSERT_TRUE(dt.has_value()) << c.text;
        EXPECT_EQ(dt->date(), QDate(c.y, c.m, c.d)) << c.text;
        // For 10:20:30.123 this is 37230 seconds times 1000 plus 123, or 37230123.
        EXPECT_EQ(dt->msecsOfDay(), ((c.h * 60 + c.mi) * 60 + c.s) * 1000 + c.ms) << c.text;
    }
}

TEST(DateTime, RefusesImpossibleDatesAndTimes)
{
    // An offset is dropped from the result but still has to be valid, so +25:00 is refused.
    for (const char* bad : {"", "2024", "2024-1-31", "2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31",
                            "2024-01-31T24:00:00", "2024-01-31T10:60", "2024-01-31T10:20:61", "2024-01-31X",
                            "2024-01-31T10:20:30+25:00", "2024-01-31T10:20:30.", "31/01/2024"})
        EXPECT_FALSE(DateTime::parseIso(QString::fromLatin1(bad)).has_value()) << bad;
}

TEST(DateTime, ShowsTheTimeOnlyWhenItIsNotZero)
{
    EXPECT_EQ(DateTime(QDate(2024, 3, 5)).toString(), QStringLiteral("2024-03-05"));
    EXPECT_EQ(DateTime(QDate(2024, 3, 5), (9 * 3600 + 8 * 60 + 7) * 1000).toString(), QStringLiteral("2024-03-05 09:08:07"));
    // One millisecond is enough to show the time, although the text stops at whole seconds.
    EXPECT_EQ(DateTime(QDate(2024, 3, 5), 1).toString(), QStringLiteral("2024-03-05 00:00:00"));
}

TEST(DateTime, FormatsTheWrittenIsoForm)
{
    char buf[32];
    const DateTime d(QDate(2024, 3, 5), (9 * 3600 + 8 * 60 + 7) * 1000 + 45);
    // formatIso returns the length written, which bounds the string; true asks for the date alone.
    EXPECT_EQ(std::string(buf, d.formatIso(buf, true)), "2024-03-05");
    EXPECT_EQ(std::string(buf, d.formatIso(buf, false)), "2024-03-05T09:08:07.045");
    const DateTime noon(QDate(1999, 12, 31), 12 * 3600 * 1000);
    EXPECT_EQ(std::string(buf, noon.formatIso(buf, false)), "1999-12-31T12:00:00");
}

TEST(DateTime, CountsSpreadsheetSerialsFrom18991230)
{
    EXPECT_EQ(DateTime(QDate(1899, 12, 30)).toSerial(), 0.0);
    EXPECT_EQ(DateTime(QDate(1900, 1, 1)).toSerial(), 2.0);
    EXPECT_EQ(DateTime(QDate(2024, 1, 1)).toSerial(), 45292.0);
    // Six hours are a quarter of a day, hence the .25.
    EXPECT_EQ(DateTime(QDate(2024, 1, 1), 6 * 3600 * 1000).toSerial(), 45292.25);
    EXPECT_EQ(DateTime::fromSerial(45292.25), DateTime(QDate(2024, 1, 1), 6 * 3600 * 1000));
    EXPECT_EQ(DateTime::fromSerial(-1.0).date(), QDate(1899, 12, 29));
    // A fraction that rounds up to midnight belongs to the next day.
    EXPECT_EQ(DateTime::fromSerial(45292.9999999999), DateTime(QDate(2024, 1, 2)));
    // Includes the last millisecond of the day, which must not round over into the next date.
    for (int ms : {0, 1, 999, 43200000, 86399999}) {
        const DateTime d(QDate(2023, 7, 14), ms);
        EXPECT_EQ(DateTime::fromSerial(d.toSerial()), d) << ms;
    }
}

TEST(DateTime, PackedFormKeepsOrderAndRoundTrips)
{
    // The earlier date has the larger time, so the date must outweigh the milliseconds when
    // ordering.
    const DateTime a(QDate(2024, 1, 31), 5);
    const DateTime b(QDate(2024, 2, 1), 0);
    EXPECT_LT(a.packed(), b.packed());
    EXPECT_LT(a, b);
    EXPECT_EQ(DateTime::fromPacked(a.packed()), a);
    EXPECT_EQ(DateTime::fromCivil(2024, 1, 31, 0, 0, 0, 5), a);
    EXPECT_EQ(DateTime::fromQDateTime(QDateTime(QDate(2024, 1, 31), QTime(1, 2, 3))).msecsOfDay(), 3723000);
}

} // namespace
