// Date serials, date formats and worksheet names shared by the workbook writers and the reader.
#include "platform/spreadsheet/DateSerial.h"
#include "platform/spreadsheet/FormatCode.h"
#include "platform/spreadsheet/writers/SheetNames.h"

#include <QDate>
#include <gtest/gtest.h>

using namespace kx;
using namespace kx::spreadsheet;

// Each case is checked in both directions: the date must give the serial, and the serial must give
// back the same date and time.
TEST(DateSerial, MatchesTheSpreadsheetCalendar)
{
    struct Case {
        QDate date;
        int msecs;
        double serial;
        bool date1904;
    };
    // Serial 1 is 1900-01-01, yet 1900-03-01 is 61 and not 60, because the calendar counts a 29
    // February that 1900 did not have. Milliseconds become a fraction of 86400000, so 43200000
    // adds 0.5. The 1904 system has 0 at 1904-01-01 and runs 1462 days lower.
    const Case cases[] = {
        {{1900, 1, 1}, 0, 1, false}, {{1900, 2, 28}, 0, 59, false}, {{1900, 3, 1}, 0, 61, false}, {{2024, 1, 31}, 0, 45322, false}, {{2024, 1, 31}, 43200000, 45322.5, false}, {{9999, 12, 31}, 0, 2958465, false}, {{1904, 1, 1}, 0, 0, true}, {{2024, 1, 31}, 0, 45322 - 1462, true}, {{1899, 12, 30}, 6 * 3600000, 0.25, false}, // a time of day alone
    };
    for (const Case& c : cases) {
        const DateTime dt(c.date, c.msecs);
        ASSERT_TRUE(toExcelSerial(dt, c.date1904).has_value()) << c.date.toString().toStdString();
        EXPECT_DOUBLE_EQ(*toExcelSerial(dt, c.date1904), c.serial) << c.date.toString().toStdString();
        const auto back = fromExcelSerial(c.serial, c.date1904);
        ASSERT_TRUE(back.has_value()) << c.serial;
        EXPECT_EQ(*back, dt) << c.date.toString().toStdString();
    }
    // Dates before the start of the date system in use have no serial; a fraction below 1 already
    // means a time on 1899-12-30, as in the 0.25 case.
    EXPECT_FALSE(toExcelSerial(DateTime(QDate(1899, 12, 31))).has_value());
    EXPECT_FALSE(toExcelSerial(DateTime(QDate(1850, 6, 1))).has_value());
    EXPECT_FALSE(toExcelSerial(DateTime(QDate(1903, 12, 31)), true).has_value());
    EXPECT_FALSE(fromExcelSerial(60).has_value()); // 1900-02-29 never was
    EXPECT_FALSE(fromExcelSerial(-1).has_value());
    // 3000000 lies past 2958465, the serial of 9999-12-31.
    EXPECT_FALSE(fromExcelSerial(3e6).has_value());
}

TEST(FormatCode, RecognisesDateFormats)
{
    struct Case {
        int index;
        const char* code;
        bool date;
    };
    // Letters in quotes, after a backslash or in a colour such as [Red] do not make a date format,
    // while [h] does. In 0;[Red]-yyyy the date letters stand in the second section and do not
    // count either. With an empty code the index alone decides.
    const Case cases[] = {
        {14, "", true},
        {22, "", true},
        {31, "", true},
        {57, "", true},
        {0, "", false},
        {2, "0.00", false},
        {49, "@", false},
        {164, "yyyy-mm-dd", true},
        {164, "hh:mm", true},
        {164, "[$-804]yyyy\"年\"m\"月\"", true},
        {164, "0.00", false},
        {164, "\"days\" 0", false},
        {164, "[Red]#,##0.00", false},
        {164, "[h]:mm", true},
        {164, "0.00_);\\(0.00\\)", false},
        {164, "#,##0 \\d", false},
        {164, "General", false},
        {164, "0;[Red]-yyyy", false},
        // A code the file gives decides, also for built-in and low custom indices.
        {14, "0.00", false},
        {50, "0000", false},
        {57, "00000000", false},
        {58, "@", false},
        {50, "yyyy/mm/dd", true},
        {100, "yyyy/mm/dd hh:mm", true},
        {2, "m/d/yy", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDateFormat(static_cast<std::uint16_t>(c.index), QString::fromUtf8(c.code)), c.date)
            << c.index << " " << c.code;
}

TEST(SheetNames, ValidAndContinued)
{
    struct Case {
        const char* requested;
        int index;
        const char* expected;
    };
    // Forbidden characters become underscores and outer apostrophes go. The index counts from 0,
    // so index 1 appends (2). A name holds at most 31 characters with its suffix: the 40-digit
    // name keeps 31 digits alone, but 27 before the four characters of the suffix.
    const Case cases[] = {
        {"", 0, "Sheet1"},
        {"", 1, "Sheet1 (2)"},
        {"凭证", 0, "凭证"},
        {"凭证", 2, "凭证 (3)"},
        {"a/b:c*d?[e]\\f", 0, "a_b_c_d__e__f"},
        {"'quoted'", 0, "quoted"},
        {"0123456789012345678901234567890123456789", 0, "0123456789012345678901234567890"},
        {"0123456789012345678901234567890123456789", 1, "012345678901234567890123456 (2)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(continuationSheetName(QString::fromUtf8(c.requested), c.index), QString::fromUtf8(c.expected));
    EXPECT_EQ(worksheetName("abc"), QStringLiteral("abc"));
}
