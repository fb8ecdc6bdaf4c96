/*
 * Checks a decimal type that holds a 64-bit integer and a scale, where the value is the integer
 * divided by ten to the power of the scale. Text, integer units and doubles go in, and the tests
 * look at the integer, the scale and the written form that come out. Results must be exact: input
 * that does not fit gives no value, and arithmetic that overflows raises. Several cases sit at the
 * ends of the int64 range, where a plain multiplication or negation would overflow.
 */
#include "platform/core/values/Decimal.h"
#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <optional>

using kx::Decimal;

namespace {

// One accepted text with what it must become. The written form can differ from the input: "+7.5"
// is held as 75 with scale 1 and comes back as "7.5", and ".5" comes back as "0.5".
struct ParseCase {
    const char* text;
    std::int64_t unscaled;
    // Number of digits after the point, so 4200 with scale 2 is 42.00.
    int scale;
    const char* formatted;
};

class DecimalParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DecimalParse, KeepsEveryDigitAndTheScale)
{
    const ParseCase& c = GetParam();
    const auto d = Decimal::parse(QString::fromLatin1(c.text));
    // Stops the case here, because the lines below dereference the optional.
    ASSERT_TRUE(d.has_value()) << c.text;
    EXPECT_EQ(d->unscaled(), c.unscaled) << c.text;
    EXPECT_EQ(d->scale(), c.scale) << c.text;
    EXPECT_EQ(d->toString(), QString::fromLatin1(c.formatted)) << c.text;
    // The UTF-8 overload agrees.
    const auto b = Decimal::parse(c.text, std::strlen(c.text));
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->unscaled(), c.unscaled);
}

// Leading zeros go but trailing decimals count: "000123.4500" is 1234500 with scale 4. Both ends
// of int64 must parse, and the lowest is the harder one, since its magnitude 9223372036854775808
// has no positive int64.
INSTANTIATE_TEST_SUITE_P(Table, DecimalParse, ::testing::Values(ParseCase {"0.1", 1, 1, "0.1"}, ParseCase {"123456.789012", 123456789012, 6, "123456.789012"}, ParseCase {"123456789012.345678", 123456789012345678, 6, "123456789012.345678"}, // 18 digits
                                                                ParseCase {"-0.10", -10, 2, "-0.10"}, ParseCase {"7", 7, 0, "7"}, ParseCase {"+7.5", 75, 1, "7.5"}, ParseCase {".5", 5, 1, "0.5"}, ParseCase {"5.", 5, 0, "5"}, ParseCase {"  42.00 ", 4200, 2, "42.00"}, ParseCase {"000123.4500", 1234500, 4, "123.4500"}, ParseCase {"9223372036854775807", std::numeric_limits<std::int64_t>::max(), 0, "9223372036854775807"}, ParseCase {"-9223372036854775808", std::numeric_limits<std::int64_t>::min(), 0, "-9223372036854775808"}, ParseCase {"0.000000000000000000000000000000000001", 1, 36, "0.000000000000000000000000000000000001"},
                                                                // Trailing zero decimals beyond what fits are dropped, not the value.
                                                                ParseCase {"1.000000000000000000000000", 1, 0, "1"}, ParseCase {"-0", 0, 0, "0"}));

TEST(Decimal, RefusesTextThatIsNotAPlainNumberOrDoesNotFit)
{
    // The last three are well-formed numbers that int64 cannot hold: the first is one above the
    // maximum, the other two have too many significant digits. Unlike trailing zeros, those digits
    // cannot be dropped without changing the value.
    for (const char* bad : {"", " ", "-", ".", "1e3", "1E3", "0x10", "1.2.3", "1,5", "abc", "1 2", "--1",
                            "9223372036854775808", "12345678901234567890.5", "0.1234567890123456789012345678901234567891"})
        EXPECT_FALSE(Decimal::parse(QString::fromLatin1(bad)).has_value()) << bad;
    // These characters are digits to Unicode but not ASCII. They lie outside Latin-1, so they
    // cannot join the list above.
    EXPECT_FALSE(Decimal::parse(QStringLiteral("１２")).has_value()); // full-width digits
}

// Amounts stored as integer minor units are written with exactly their scale.
TEST(Decimal, FormatsUnitsWithTheirScale)
{
    // Small units need padding zeros, as 5 with scale 2 is "0.05". The int64 minimum checks that
    // the sign is handled without negating the number, which would overflow.
    struct Case {
        std::int64_t units;
        int scale;
        const char* text;
    } cases[] = {
        {0, 2, "0.00"},
        {5, 2, "0.05"},
        {-5, 2, "-0.05"},
        {123456, 2, "1234.56"},
        {100, 2, "1.00"},
        {7123457, 6, "7.123457"},
        {1000000, 6, "1.000000"},
        {42, 0, "42"},
        {0, 0, "0"},
        {std::numeric_limits<std::int64_t>::min(), 2, "-92233720368547758.08"},
        {std::numeric_limits<std::int64_t>::max(), 2, "92233720368547758.07"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Decimal(c.units, c.scale).toString(), QString::fromLatin1(c.text)) << c.units;
}

// Amounts read at a fixed scale: more decimals than the scale are refused, not rounded.
TEST(Decimal, ParsesTextAtAScaleExactly)
{
    // An empty units field means that the text must be refused at that scale.
    struct Case {
        const char* text;
        int scale;
        std::optional<std::int64_t> units;
    } cases[] = {
        {"1234.56", 2, 123456},
        {"1234.5", 2, 123450},
        {"1234", 2, 123400},
        {"-0.05", 2, -5},
        {" 7.123457 ", 6, 7123457},
        {".5", 2, 50},
        {"+3", 2, 300},
        {"1.234", 2, std::nullopt},
        {"1e3", 2, std::nullopt},
        {"", 2, std::nullopt},
        {"-", 2, std::nullopt},
        {".", 2, std::nullopt},
        {"1,000", 2, std::nullopt},
        {"99999999999999999999", 2, std::nullopt},
        {"1.2.3", 2, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<Decimal> d = Decimal::parseAtScale(QString::fromLatin1(c.text), c.scale);
        // Both sides must agree on having a value, so the expected units can be dereferenced below
        // whenever a decimal came back.
        ASSERT_EQ(d.has_value(), c.units.has_value()) << c.text;
        if (d) {
            EXPECT_EQ(d->unscaled(), *c.units) << c.text;
            // The result carries the scale asked for, not the one typed: "1234.5" at scale 2 is
            // 123450 with scale 2.
            EXPECT_EQ(d->scale(), c.scale) << c.text;
        }
    }
}

TEST(Decimal, ComparesByValueAcrossScales)
{
    // Equality goes by value, not by the stored pair: 100 / 10^2 is 1.
    EXPECT_EQ(Decimal(100, 2), Decimal(1, 0));
    EXPECT_EQ(Decimal(0, 5), Decimal(0, 0));
    EXPECT_LT(Decimal(99, 2), Decimal(1, 0));
    EXPECT_LT(Decimal(-1, 0), Decimal(-99, 2));
    // The right side is about 9.2e-12. Bringing 1 to scale 30 would need 10^30, far beyond int64,
    // so the comparison cannot rest on a 64-bit multiplication.
    EXPECT_GT(Decimal(1, 0), Decimal(std::numeric_limits<std::int64_t>::max(), 30));
    EXPECT_LT(Decimal(-1, 0), Decimal(std::numeric_limits<std::int64_t>::max(), 30));
    // Here too a common scale would overflow, as the left side would need ten times the maximum.
    EXPECT_GT(Decimal(std::numeric_limits<std::int64_t>::max(), 0), Decimal(std::numeric_limits<std::int64_t>::max(), 1));
    EXPECT_LT(Decimal(std::numeric_limits<std::int64_t>::min(), 0), Decimal(std::numeric_limits<std::int64_t>::min(), 1));
    // 10^-20 is tiny but must not collapse to zero when the scales are brought together.
    EXPECT_NE(Decimal(1, 20), Decimal(0, 0));
    EXPECT_GT(Decimal(1, 20), Decimal(0, 0));
}

TEST(Decimal, RescalesRoundingHalfAwayFromZero)
{
    // 1.25 at one place is 12.5 tenths, a tie, which goes to 13. The negative tie goes to -13,
    // away from zero and not upwards.
    EXPECT_EQ(Decimal(125, 2).rescaled(1).unscaled(), 13);
    EXPECT_EQ(Decimal(-125, 2).rescaled(1).unscaled(), -13);
    EXPECT_EQ(Decimal(124, 2).rescaled(1).unscaled(), 12);
    EXPECT_EQ(Decimal(5, 1).rescaled(0).unscaled(), 1);
    EXPECT_EQ(Decimal(12, 1).rescaled(3).unscaled(), 1200);
    EXPECT_EQ(Decimal(12, 1).rescaled(3).toString(), QStringLiteral("1.200"));
    // The number is 922337203685477581. One more decimal makes it 9223372036854775810, three above
    // the maximum, so it raises instead of wrapping.
    EXPECT_THROW(Decimal(std::numeric_limits<std::int64_t>::max() / 10 + 1, 0).rescaled(1), kx::Exception);
    EXPECT_THROW(Decimal(1, 0).rescaled(-1), kx::Exception);
}

TEST(Decimal, NormalizesAndTellsWhetherAScaleLosesDigits)
{
    // 1.50 drops its trailing zero and becomes 15 with scale 1. Zero has no digits to keep, so it
    // ends at scale 0.
    EXPECT_EQ(Decimal(150, 2).normalized().unscaled(), 15);
    EXPECT_EQ(Decimal(150, 2).normalized().scale(), 1);
    EXPECT_EQ(Decimal(200, 2).normalized().scale(), 0);
    EXPECT_EQ(Decimal(0, 4).normalized().scale(), 0);
    // 1.230 loses only a zero at two places, while 1.234 would lose its 4.
    EXPECT_TRUE(Decimal(1230, 3).fitsScale(2));
    EXPECT_FALSE(Decimal(1234, 3).fitsScale(2));
    // A larger scale loses no digits, yet the maximum times ten does not fit int64, so the answer
    // is still no.
    EXPECT_FALSE(Decimal(std::numeric_limits<std::int64_t>::max(), 0).fitsScale(1));
}

TEST(Decimal, ConvertsToAndFromDoubleExactlyAsTyped)
{
    // An exact comparison on purpose: the result must be the very double that the literal gives.
    EXPECT_EQ(Decimal(1, 1).toDouble(), 0.1);
    EXPECT_EQ(Decimal(123456789012345678, 6).toDouble(), 123456789012.345678);
    // The double nearest 0.1 is not exactly 0.1. The conversion must give the short text a user
    // would type, not the long binary expansion.
    EXPECT_EQ(Decimal::fromDouble(0.1)->toString(), QStringLiteral("0.1"));
    EXPECT_EQ(Decimal::fromDouble(1001.0)->toString(), QStringLiteral("1001"));
    EXPECT_EQ(Decimal::fromDouble(-2.5)->toString(), QStringLiteral("-2.5"));
    EXPECT_FALSE(Decimal::fromDouble(1e300).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).has_value());
    EXPECT_FALSE(Decimal::fromDouble(std::numeric_limits<double>::infinity()).has_value());
}

TEST(Decimal, AddsAndSubtractsExactlyAndRaisesOnOverflow)
{
    // The sum takes the larger scale: 1.0 + 0.05 is 100 + 5 at scale 2, written "1.05".
    EXPECT_EQ((Decimal(10, 1) + Decimal(5, 2)).toString(), QStringLiteral("1.05"));
    // The same sum in doubles gives 0.30000000000000004.
    EXPECT_EQ((Decimal(1, 1) + Decimal(2, 1)).toString(), QStringLiteral("0.3"));
    EXPECT_EQ((Decimal(1, 0) - Decimal(1, 2)).toString(), QStringLiteral("0.99"));
    EXPECT_EQ((-Decimal(5, 1)).toString(), QStringLiteral("-0.5"));
    EXPECT_THROW(Decimal(std::numeric_limits<std::int64_t>::max(), 0) + Decimal(1, 0), kx::Exception);
    EXPECT_THROW(Decimal(std::numeric_limits<std::int64_t>::min(), 0) - Decimal(1, 0), kx::Exception);
    // The int64 minimum has no positive counterpart, so negating it must raise.
    EXPECT_THROW(-Decimal(std::numeric_limits<std::int64_t>::min(), 0), kx::Exception);
}

} // namespace
