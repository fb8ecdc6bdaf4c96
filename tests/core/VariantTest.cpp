/*
 * Checks how Variant compares, hashes, orders and converts its kinds of value, and how shownValue
 * shortens text for display. The larger topics are tables of cases run through one loop, with a
 * label or the expected text printed on failure to name the row. Equality, hash and compare are
 * tested together because a hash container needs equal values to have equal hashes, and a sort
 * needs an order that agrees with equality. The conversion tests then pair accepted input with
 * input that must raise kx::Exception.
 */
#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/core/values/Variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using kx::Decimal;
using kx::Variant;
using kx::VariantArray;

namespace {

// One pair of values and whether they count as equal. The flag holds for both operand orders and
// for compare() returning 0, so a row is written once, in one direction.
struct EqualCase {
    const char* label;
    Variant a;
    Variant b;
    bool equal;
};

std::vector<EqualCase> equalityCases()
{
    // The numeric rows cross kinds on purpose. 9007199254740993 is 2^53 + 1, which no double can
    // hold: comparing as doubles would round it to 9007199254740992 and wrongly report a match.
    // Likewise the int64 maximum, 2^63 - 1, would round up to 2^63. NaN has to equal itself here,
    // unlike a plain double, or a NaN key could never be found again in a hash set.
    return {
        {"int32 1 = int64 1", Variant(std::int32_t(1)), Variant(std::int64_t(1)), true},
        {"int32 1 = double 1.0", Variant(std::int32_t(1)), Variant(1.0), true},
        {"int64 1 = decimal 1.00", Variant(std::int64_t(1)), Variant(Decimal(100, 2)), true},
        {"double 1.0 = decimal 1.00", Variant(1.0), Variant(Decimal(100, 2)), true},
        {"double 0.1 = decimal 0.10", Variant(0.1), Variant(Decimal(10, 2)), true},
        {"decimal 1.5 = decimal 1.50", Variant(Decimal(15, 1)), Variant(Decimal(150, 2)), true},
        {"double 0.5 = decimal 0.5", Variant(0.5), Variant(Decimal(5, 1)), true},
        {"double 1.0 != int 2", Variant(1.0), Variant(2), false},
        {"double 0.1 != decimal 0.11", Variant(0.1), Variant(Decimal(11, 2)), false},
        {"large int64 exact", Variant(std::int64_t(9007199254740993)), Variant(9007199254740992.0), false},
        {"int64 max != 2^63 double", Variant(std::numeric_limits<std::int64_t>::max()), Variant(9223372036854775808.0), false},
        {"text exact", Variant("abc"), Variant(QStringLiteral("abc")), true},
        {"text case counts", Variant("abc"), Variant("ABC"), false},
        {"text is not a number", Variant("1"), Variant(1), false},
        {"Null = Null", Variant(), Variant(nullptr), true},
        {"Null != 0", Variant(), Variant(0), false},
        {"Null != empty text", Variant(), Variant(""), false},
        {"bool", Variant(true), Variant(true), true},
        {"bool is not a number", Variant(true), Variant(1), false},
        {"dates", Variant(kx::DateTime(QDate(2024, 1, 2))), Variant(kx::DateTime(QDate(2024, 1, 2))), true},
        {"date and time differ", Variant(kx::DateTime(QDate(2024, 1, 2))), Variant(kx::DateTime(QDate(2024, 1, 2), 1000)), false},
        {"arrays element by element", Variant(VariantArray {1, "a"}), Variant(VariantArray {Variant(1.0), Variant("a")}), true},
        {"arrays of other length", Variant(VariantArray {1}), Variant(VariantArray {1, 2}), false},
        {"arrays differ in an element", Variant(VariantArray {1, "a"}), Variant(VariantArray {1, "b"}), false},
        {"array is not its element", Variant(VariantArray {1}), Variant(1), false},
        {"NaN equals NaN", Variant(std::nan("")), Variant(std::nan("")), true},
        {"infinity", Variant(std::numeric_limits<double>::infinity()), Variant(std::numeric_limits<double>::infinity()), true},
        {"-0 = 0", Variant(-0.0), Variant(0), true},
    };
}

TEST(Variant, EqualsByValueAndHashesConsistently)
{
    for (const EqualCase& c : equalityCases()) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.label;
        EXPECT_EQ(c.b == c.a, c.equal) << c.label << " (reversed)";
        EXPECT_EQ(c.a.compare(c.b) == 0, c.equal) << c.label << " (compare)";
        // Hashes are compared for equal pairs alone, since unequal values may collide without
        // breaking a hash container.
        if (c.equal) {
            EXPECT_EQ(c.a.hash(), c.b.hash()) << c.label;
        }
    }
}

TEST(Variant, HashesDistinguishCommonValues)
{
    // These values are pairwise unequal, and insert() reports false on a repeated hash. To pass,
    // the hash has to depend on the kind, so that true, 1 and "1" differ, and on element order, so
    // that {1, 2} and {2, 1} differ. A value added here must not equal one already in the list,
    // for example 1.0 beside 1.
    std::unordered_set<std::size_t> seen;
    for (const Variant& v : {Variant(), Variant(0), Variant(1), Variant(2), Variant(Decimal(15, 1)), Variant(1.25),
                             Variant("1"), Variant("a"), Variant(true), Variant(false), Variant(VariantArray {1, 2}),
                             Variant(VariantArray {2, 1}), Variant(kx::DateTime(QDate(2024, 1, 1)))})
        EXPECT_TRUE(seen.insert(v.hash()).second) << v.toString().toStdString();
}

TEST(Variant, WorksAsAHashKeyForNodeIds)
{
    std::unordered_set<Variant, kx::VariantHash> set;
    // The key is stored as int32 7 and decimal 1.00 but looked up as int64 7 and double 1.0. The
    // lookup succeeds only if the array's hash is built from element hashes that ignore the
    // numeric kind, and equality then agrees element by element.
    set.insert(Variant(VariantArray {std::int32_t(7), Variant(Decimal(100, 2))}));
    EXPECT_EQ(set.count(Variant(VariantArray {std::int64_t(7), Variant(1.0)})), 1u);
    EXPECT_EQ(set.count(Variant(VariantArray {std::int64_t(7), Variant(1.5)})), 0u);
}

// The expected text is UTF-8 and is decoded with fromUtf8 before the comparison, which the
// non-ASCII row depends on.
struct TextCase {
    Variant value;
    const char* text;
};

TEST(Variant, ConvertsToTextTheStandardWay)
{
    // Whole doubles such as 92000000.0 print without an exponent or decimal point, while 1.5e20
    // keeps its exponent. Negative zero loses its sign, and decimals keep their scale, so
    // Decimal(10, 2) gives 0.10 and not 0.1. The time 3723000 is in milliseconds: 3600000 + 120000
    // + 3000 is 01:02:03. A date without a time part prints the date alone, and a Null inside an
    // array leaves nothing between its commas.
    const TextCase cases[] = {
        {Variant(), ""},
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(std::int32_t(-42)), "-42"},
        {Variant(std::int64_t(9007199254740993)), "9007199254740993"},
        {Variant(1001.0), "1001"},
        {Variant(92000000.0), "92000000"},
        {Variant(-1e15), "-1000000000000000"},
        {Variant(9007199254740991.0), "9007199254740991"},
        {Variant(1.5e20), "1.5e+20"},
        {Variant(1e-7), "1e-07"},
        {Variant(0.1), "0.1"},
        {Variant(-2.5), "-2.5"},
        {Variant(1.0 / 3.0), "0.3333333333333333"},
        {Variant(-0.0), "0"},
        {Variant(Decimal(10, 2)), "0.10"},
        {Variant(Decimal(-123456789, 6)), "-123.456789"},
        {Variant("凭证"), "凭证"},
        {Variant(kx::DateTime(QDate(2024, 1, 31))), "2024-01-31"},
        {Variant(kx::DateTime(QDate(2024, 1, 31), 3723000)), "2024-01-31 01:02:03"},
        {Variant(VariantArray {1, "a", Variant(), Decimal(5, 1)}), "1,a,,0.5"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.value.toString(), QString::fromUtf8(c.text)) << c.text;
}

TEST(Variant, OrdersNullFirstThenByKindAndValue)
{
    // The input is shuffled across kinds. The expected order is Null, booleans, numbers by value
    // whatever their numeric kind, text with "B" before "b", dates, then arrays.
    std::vector<Variant> values = {Variant("b"), Variant(2), Variant(kx::DateTime(QDate(2020, 1, 1))), Variant(),
                                   Variant(Decimal(15, 1)), Variant("B"), Variant(false), Variant(VariantArray {1}),
                                   Variant(-1.0), Variant(true)};
    std::stable_sort(values.begin(), values.end());
    const QStringList expected = {"", "False", "True", "-1", "1.5", "2", "B", "b", "2020-01-01", "1"};
    ASSERT_EQ(values.size(), std::size_t(expected.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i].toString(), expected[qsizetype(i)]) << i;
    // Text alone cannot identify these two entries: an empty string also prints as "", and the
    // number 1 prints like the array {1}. The kind is therefore checked separately.
    EXPECT_TRUE(values[0].isNull());
    EXPECT_TRUE(values[9].isArray());
    EXPECT_LT(Variant(VariantArray {1, 2}).compare(Variant(VariantArray {1, 3})), 0);
    // When one array is a prefix of the other, the shorter one comes first, even though the extra
    // element is 0.
    EXPECT_LT(Variant(VariantArray {1}).compare(Variant(VariantArray {1, 0})), 0);
    // NaN gets a fixed place above infinity. With the built-in double comparison it would be
    // neither less nor greater than anything, which breaks the strict weak ordering
    // std::stable_sort requires.
    EXPECT_GT(Variant(std::nan("")).compare(Variant(std::numeric_limits<double>::infinity())), 0);
    // 1e19 lies above the int64 range, so this comparison cannot be done by converting the double
    // to int64.
    EXPECT_LT(Variant(std::numeric_limits<std::int64_t>::max()).compare(Variant(1e19)), 0);
    // Decimal(1, 30) is 1e-30, which must still rank above 0 and not be rounded away.
    EXPECT_GT(Variant(Decimal(1, 30)).compare(Variant(0)), 0);
}

TEST(Variant, ConvertsBetweenKinds)
{
    EXPECT_EQ(Variant("12.5").toDecimal(), Decimal(125, 1));
    EXPECT_EQ(Variant(" 42 ").toInt(), 42);
    // Halves round away from zero: 2.5 gives 3 and, on the next line, -2.5 gives -3. Rounding to
    // even would give 2 and -2.
    EXPECT_EQ(Variant(2.5).toInt64(), 3);
    EXPECT_EQ(Variant(Decimal(-25, 1)).toInt64(), -3);
    EXPECT_EQ(Variant("1e3").toDouble(), 1000.0);
    EXPECT_EQ(Variant(0.1).toDecimal(), Decimal(1, 1));
    EXPECT_TRUE(Variant("TRUE").toBool());
    EXPECT_FALSE(Variant("0").toBool());
    EXPECT_EQ(Variant("2024-02-03").toDateTime(), kx::DateTime(QDate(2024, 2, 3)));
    // A number converts to a date as a count of days from 1899-12-30, so 45292 is 2024-01-01. The
    // next line checks the way back.
    EXPECT_EQ(Variant(45292.0).toDateTime(), kx::DateTime(QDate(2024, 1, 1)));
    EXPECT_EQ(Variant(kx::DateTime(QDate(2024, 1, 1))).toDouble(), 45292.0);
    // Null converts to false, 0 and empty text.
    EXPECT_FALSE(Variant().toBool());
    EXPECT_EQ(Variant().toInt(), 0);
    EXPECT_EQ(Variant().toDecimal(), Decimal(0, 0));
    EXPECT_TRUE(Variant().toString().isEmpty());
}

TEST(Variant, RaisesForValuesThatDoNotConvert)
{
    EXPECT_THROW(Variant("abc").toInt(), kx::Exception);
    EXPECT_THROW(Variant("abc").toDouble(), kx::Exception);
    EXPECT_THROW(Variant("abc").toDecimal(), kx::Exception);
    EXPECT_THROW(Variant("maybe").toBool(), kx::Exception);
    EXPECT_THROW(Variant("31.01.2024").toDateTime(), kx::Exception);
    // 2^40 does not fit a 32-bit int. Its low 32 bits are all zero, so a plain truncation would
    // silently return 0 instead of raising.
    EXPECT_THROW(Variant(std::int64_t(1) << 40).toInt(), kx::Exception);
    EXPECT_THROW(Variant(1e300).toInt64(), kx::Exception);
    EXPECT_THROW(Variant(VariantArray {1}).toInt(), kx::Exception);
    try {
        Variant("x1").toInt();
        FAIL();
    } catch (const kx::Exception& e) {
        // The message has to quote the rejected text, so that whoever reads the error can tell
        // which value failed.
        EXPECT_TRUE(e.message().contains(QStringLiteral("'x1'"))) << e.message().toStdString();
    }
}

TEST(Variant, GivesArrayElementsWithCheckedBounds)
{
    const Variant a(VariantArray {10, "x"});
    EXPECT_EQ(a.count(), 2);
    EXPECT_EQ(a.at(0), Variant(10));
    EXPECT_EQ(a.at(1).toString(), QStringLiteral("x"));
    // Index 2 is the first one past the end of two elements. A negative index must raise as well.
    EXPECT_THROW(a.at(2), kx::Exception);
    EXPECT_THROW(a.at(-1), kx::Exception);
    // A value that is not an array reports no elements and does not raise, so callers can loop
    // over it without checking the kind first.
    EXPECT_EQ(Variant(5).count(), 0);
    EXPECT_TRUE(Variant(5).elements().empty());
    // Copies share the elements and stay equal.
    const Variant copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(&copy.elements(), &a.elements());
}

TEST(Variant, ReportsItsType)
{
    EXPECT_EQ(Variant().type(), Variant::Type::Null);
    EXPECT_EQ(Variant(std::int32_t(1)).type(), Variant::Type::Int32);
    EXPECT_EQ(Variant(std::int64_t(1)).type(), Variant::Type::Int64);
    EXPECT_EQ(Variant(1.0).type(), Variant::Type::Double);
    EXPECT_EQ(Variant(Decimal()).type(), Variant::Type::Decimal);
    EXPECT_EQ(Variant("s").type(), Variant::Type::String);
    // The number kinds exclude booleans and numeric text, in line with the equality cases where
    // true and "1" both differ from 1.
    EXPECT_TRUE(Variant(Decimal()).isNumber());
    EXPECT_FALSE(Variant(true).isNumber());
    EXPECT_FALSE(Variant("1").isNumber());
}

} // namespace

TEST(ShownValue, QuotesAtMostEightyCharacters)
{
    using kx::shownValue;
    const QString eighty(80, u'x');
    EXPECT_EQ(shownValue(QStringLiteral("1001")), QStringLiteral("1001"));
    EXPECT_EQ(shownValue(eighty), eighty);
    // Exactly eighty characters come back unchanged. With eighty-one, the first eighty are kept
    // and an ellipsis is added, so the result is one longer than the limit.
    EXPECT_EQ(shownValue(eighty + u'y'), eighty + QChar(0x2026));
    // A character outside the BMP at the cut is not split.
    const QString emoji = QString(79, u'x') + QString::fromUcs4(U"\U0001F600") + u'z';
    // The emoji takes two UTF-16 units, at positions 80 and 81. Cutting after 80 units would leave
    // half of it, so the cut moves back to 79.
    EXPECT_EQ(shownValue(emoji), QString(79, u'x') + QChar(0x2026));
    // UTF-8: a huge value is not decoded whole, and quotes the same.
    const std::string huge(10'000'000, '7');
    EXPECT_EQ(shownValue(std::string_view(huge)), QString(80, u'7') + QChar(0x2026));
    EXPECT_EQ(shownValue(std::string_view("短码")), QStringLiteral("短码"));
}
