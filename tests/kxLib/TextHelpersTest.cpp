/*
 * Checks kx::StrToArray and kx::IIF by comparing their results with fixed expected values. The
 * split cases sit in a table that one loop walks, and a mismatch prints its text and separator.
 */
#include "packages/kxLib/IIF.h"
#include "packages/kxLib/StrToArray.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

struct SplitCase {
    QString text;
    QString separator;
    QStringList expected;
};

TEST(StrToArrayTest, PiecesInOrderWithoutSeparators)
{
    // Splitting keeps empty pieces, so "a::b::" gives "a", "b" and "". A lone separator gives two
    // empty pieces, but an empty text gives an empty list.
    const SplitCase cases[] = {
        {QStringLiteral("a|b|c"), QStringLiteral("|"), {"a", "b", "c"}},
        {QStringLiteral("a||b"), QStringLiteral("|"), {"a", "", "b"}},
        {QStringLiteral("显示|"), QStringLiteral("|"), {QStringLiteral("显示"), ""}},
        {QStringLiteral("|x"), QStringLiteral("|"), {"", "x"}},
        {QStringLiteral("|"), QStringLiteral("|"), {"", ""}},
        {QString(), QStringLiteral("|"), {}},
        {QStringLiteral(" a | b "), QStringLiteral("|"), {" a ", " b "}},
        {QStringLiteral("abc"), QStringLiteral("|"), {"abc"}},
        {QStringLiteral("a::b::"), QStringLiteral("::"), {"a", "b", ""}},
        {QStringLiteral("aXbxc"), QStringLiteral("x"), {"aXb", "c"}},
        {QStringLiteral("abc"), QString(), {"abc"}},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(StrToArray(c.text, c.separator), c.expected)
            << c.text.toStdString() << " / " << c.separator.toStdString();
}

TEST(IIFTest, ChoosesByCondition)
{
    EXPECT_EQ(IIF(true, Variant("1"), Variant("0")), Variant("1"));
    EXPECT_EQ(IIF(false, Variant("1"), Variant("0")), Variant("0"));
    // A null Variant is returned as null, not as a default number.
    EXPECT_TRUE(IIF(false, Variant(std::int32_t(5)), Variant()).isNull());
    const Variant array(VariantArray {Variant(std::int64_t(1)), Variant("k")});
    EXPECT_EQ(IIF(true, array, Variant()), array);
}

} // namespace
