/*
 * Checks an index that stores positions under hash values and returns the smallest position the
 * caller's predicate accepts, or -1. Small cases fix the rules for empty, colliding and rejected
 * entries. A long random run then applies the same inserts and erases to the index and to a
 * multimap and compares their answers.
 */
#include "packages/kxLib/HashSlotIndex.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

using namespace kx;

namespace {

// Scans all entries of the hash for the smallest position, since a multimap orders equal keys by
// insertion. Positions start at 0, so -1 can mean "none yet" as well as "not found".
int modelFirst(const std::multimap<std::size_t, int>& model, std::size_t hash)
{
    int found = -1;
    auto [it, end] = model.equal_range(hash);
    for (; it != end; ++it)
        if (found < 0 || it->second < found)
            found = it->second;
    return found;
}

TEST(HashSlotIndexTest, EmptyIndexFindsNothing)
{
    HashSlotIndex index;
    EXPECT_EQ(index.findFirst(7, [](int) { return true; }), -1);
    // Erasing an absent entry must change nothing; a size counted down from 0 would wrap.
    index.erase(7, 0);
    EXPECT_EQ(index.size(), 0u);
}

TEST(HashSlotIndexTest, CandidatesAreFilteredByTheCallersEquality)
{
    HashSlotIndex index;
    // Inserted out of order under one hash: with 3, 1 and 8 stored, accepting everything gives 1,
    // and p > 2 gives 3 rather than 8.
    index.insert(5, 3);
    index.insert(5, 1);
    index.insert(5, 8);
    EXPECT_EQ(index.findFirst(5, [](int) { return true; }), 1);
    EXPECT_EQ(index.findFirst(5, [](int p) { return p > 2; }), 3);
    EXPECT_EQ(index.findFirst(5, [](int) { return false; }), -1);
    EXPECT_EQ(index.findFirst(6, [](int) { return true; }), -1);
}

// Runs of colliding and wrapping slots survive any order of inserts and erases: a small set
// of hashes keeps the runs long, and the table grows through several sizes.
TEST(HashSlotIndexTest, AgreesWithAMultimapUnderRandomInsertsAndErases)
{
    // The fixed seed makes a failing step repeatable.
    std::mt19937_64 rng(77);
    std::vector<std::size_t> hashes;
    // The second twenty are 0 to 4 shifted into the top bits, each value four times, so their low
    // 60 bits are all zero and collide wherever low bits choose the slot.
    for (int i = 0; i < 40; ++i)
        hashes.push_back(i < 20 ? rng() : static_cast<std::size_t>(i % 5) << 60);
    HashSlotIndex index;
    std::multimap<std::size_t, int> model;
    int nextPosition = 0;
    for (int step = 0; step < 30000; ++step) {
        // Inserts outnumber erases 55 to 45, so the index grows by roughly 3000 entries over the
        // run while erases keep opening gaps.
        if (rng() % 100 < 55 || model.empty()) {
            const std::size_t h = hashes[rng() % hashes.size()];
            index.insert(h, nextPosition);
            model.emplace(h, nextPosition);
            ++nextPosition;
        } else {
            auto it = model.begin();
            std::advance(it, static_cast<long>(rng() % model.size()));
            // The index goes first, because erasing from the model invalidates the iterator that
            // supplies the hash and position.
            index.erase(it->first, it->second);
            model.erase(it);
        }
        ASSERT_EQ(index.size(), model.size());
        if (step % 7 == 0) {
            for (std::size_t h : hashes)
                ASSERT_EQ(index.findFirst(h, [](int) { return true; }), modelFirst(model, h)) << "step " << step;
        }
    }
}

} // namespace
