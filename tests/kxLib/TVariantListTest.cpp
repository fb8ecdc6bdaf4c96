/*
 * Pins down TVariantList as an ordered list whose IndexOf gives the first position of an equal
 * value, or a negative number if there is none. Small cases with known answers cover order,
 * equality across kinds of Variant, duplicates, removal, clearing and bad indexes. The last test
 * runs a long random mix of operations on the list and on a plain vector side by side, which
 * catches positions that go stale only after several changes.
 */
#include "packages/kxLib/TVariantList.h"
#include "platform/core/values/Decimal.h"
#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>
#include <random>

using namespace kx;

namespace {

// Builds a two-element array value, used to check that arrays are compared element by element.
Variant pair(std::int64_t a, const char* b) { return Variant(VariantArray {Variant(a), Variant(b)}); }

TEST(TVariantListTest, KeepsInsertionOrder)
{
    TVariantList list;
    EXPECT_EQ(list.Count(), 0);
    // Add returns the index of the new entry, which is the count before the call.
    EXPECT_EQ(list.Add(Variant("b")), 0);
    EXPECT_EQ(list.Add(Variant(std::int32_t(7))), 1);
    EXPECT_EQ(list.Add(pair(1, "x")), 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Get(0), Variant("b"));
    EXPECT_EQ(list.Get(1), Variant(std::int32_t(7)));
    EXPECT_EQ(list.Get(2), pair(1, "x"));
}

TEST(TVariantListTest, IndexOfComparesByValue)
{
    TVariantList list;
    list.Add(Variant(std::int32_t(1)));
    list.Add(pair(2, "k"));
    list.Add(Variant(QStringLiteral("文本")));
    list.Add(Variant());

    // The entry was stored as a 32-bit 1. It has to be found as a 64-bit integer, as a double and
    // as Decimal(100, 2), which is 1.00.
    EXPECT_EQ(list.IndexOf(Variant(std::int64_t(1))), 0);
    EXPECT_EQ(list.IndexOf(Variant(1.0)), 0);
    EXPECT_EQ(list.IndexOf(Variant(Decimal(100, 2))), 0);
    EXPECT_EQ(list.IndexOf(pair(2, "k")), 1);
    EXPECT_EQ(list.IndexOf(Variant(VariantArray {Variant(std::int32_t(2)), Variant("k")})), 1);
    EXPECT_EQ(list.IndexOf(Variant(QStringLiteral("文本"))), 2);
    EXPECT_EQ(list.IndexOf(Variant()), 3);

    // Near misses: letter case counts, a shorter array is not equal to a longer one that starts
    // the same, and "1x" is not the number 1. The plain 2 occurs only inside an array, which is
    // not searched. Only the sign of the result is fixed for a miss.
    EXPECT_LT(list.IndexOf(pair(2, "K")), 0);
    EXPECT_LT(list.IndexOf(Variant(VariantArray {Variant(std::int32_t(2))})), 0);
    EXPECT_LT(list.IndexOf(Variant("1x")), 0);
    EXPECT_LT(list.IndexOf(Variant(std::int32_t(2))), 0);
}

TEST(TVariantListTest, FirstOccurrenceWins)
{
    TVariantList list;
    list.Add(Variant("a"));
    list.Add(Variant("dup"));
    list.Add(Variant("dup"));
    EXPECT_EQ(list.IndexOf(Variant("dup")), 1);
    // From a, dup, dup this removes the first dup, and the second moves into index 1. After the
    // next Add the list is a, dup, dup again; each Delete(0) then takes the front entry until the
    // list is empty.
    list.Delete(1);
    EXPECT_EQ(list.IndexOf(Variant("dup")), 1);
    list.Add(Variant("dup"));
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(Variant("dup")), 0);
    list.Delete(0);
    EXPECT_EQ(list.IndexOf(Variant("dup")), 0);
    list.Delete(0);
    EXPECT_LT(list.IndexOf(Variant("dup")), 0);
}

TEST(TVariantListTest, DeleteShiftsLaterEntries)
{
    TVariantList list;
    for (std::int64_t i = 0; i < 5; ++i)
        list.Add(Variant(i));
    // 0 1 2 3 4 becomes 0 2 3 4, so the value 4 is now found at 3. Deleting index 3 leaves 0 2 3,
    // and the 9 added next takes the freed index.
    list.Delete(1);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list.Get(1), Variant(std::int64_t(2)));
    EXPECT_EQ(list.IndexOf(Variant(std::int64_t(4))), 3);
    EXPECT_LT(list.IndexOf(Variant(std::int64_t(1))), 0);
    list.Delete(3);
    EXPECT_LT(list.IndexOf(Variant(std::int64_t(4))), 0);
    EXPECT_EQ(list.Add(Variant(std::int64_t(9))), 3);
    EXPECT_EQ(list.IndexOf(Variant(std::int64_t(9))), 3);
}

TEST(TVariantListTest, ClearEmptiesListAndIndex)
{
    TVariantList list;
    list.Add(Variant("a"));
    list.Add(Variant("b"));
    // A deletion first, so that Clear works on a list whose positions have already shifted.
    list.Delete(0);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_LT(list.IndexOf(Variant("b")), 0);
    EXPECT_EQ(list.Add(Variant("b")), 0);
    EXPECT_EQ(list.IndexOf(Variant("b")), 0);
}

TEST(TVariantListTest, IndexOutOfRangeRaises)
{
    TVariantList list;
    // Valid indexes run from 0 to Count() - 1, so an empty list has none. The refused deletions
    // below must leave the count at 1.
    EXPECT_THROW(list.Get(0), Exception);
    list.Add(Variant("a"));
    EXPECT_THROW(list.Get(1), Exception);
    EXPECT_THROW(list.Get(-1), Exception);
    EXPECT_THROW(list.Delete(1), Exception);
    EXPECT_THROW(list.Delete(-1), Exception);
    EXPECT_EQ(list.Count(), 1);
}

// Any mix of operations answers as a plain vector searched from the front does. A small value
// domain makes duplicates and equal values of different kinds frequent.
TEST(TVariantListTest, AgreesWithLinearSearchUnderRandomOperations)
{
    // The fixed seed gives the same sequence on each run, so a reported step can be reproduced.
    std::mt19937 rng(20240611);
    auto randomValue = [&]() -> Variant {
        // Twelve numbers, each as integer or double, six different pairs and twelve texts. An
        // integer 3 and a double 3.0 are equal, so lookups often cross kinds.
        const int k = static_cast<int>(rng() % 12);
        switch (rng() % 4) {
        case 0: return Variant(std::int64_t(k));
        case 1: return Variant(static_cast<double>(k));
        case 2: return pair(k % 3, k % 2 ? "a" : "b");
        default: return Variant(QString::number(k));
        }
    };
    // Relies on Variant's own equality and returns the first match, which is the answer the list
    // has to give.
    auto linearIndexOf = [](const std::vector<Variant>& v, const Variant& x) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] == x)
                return static_cast<int>(i);
        return -1;
    };

    TVariantList list;
    std::vector<Variant> model;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = rng() % 100;
        // Of 100 draws, 40 add, 25 delete, 34 look up and 1 clears. A delete drawn while the model
        // is empty falls through to a lookup, because the modulo by its size would divide by zero.
        if (op < 40) {
            const Variant v = randomValue();
            ASSERT_EQ(list.Add(v), static_cast<int>(model.size()));
            model.push_back(v);
        } else if (op < 65 && !model.empty()) {
            const int i = static_cast<int>(rng() % model.size());
            list.Delete(i);
            model.erase(model.begin() + i);
        } else if (op < 99) {
            const Variant v = randomValue();
            const int expected = linearIndexOf(model, v);
            const int actual = list.IndexOf(v);
            if (expected < 0)
                ASSERT_LT(actual, 0) << "step " << step;
            else
                ASSERT_EQ(actual, expected) << "step " << step;
        } else {
            list.Clear();
            model.clear();
        }
        ASSERT_EQ(list.Count(), static_cast<int>(model.size()));
    }
    // During the run only counts and positions are compared; this checks the entries themselves
    // and their order.
    for (std::size_t i = 0; i < model.size(); ++i)
        ASSERT_EQ(list.Get(static_cast<int>(i)), model[i]);
}

} // namespace
