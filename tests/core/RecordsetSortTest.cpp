/*
 * Checks the row order that a sort expression gives, for small hand-worked tables and for
 * thousands of generated rows. The small cases list the expected ids outright. The large ones
 * build a reference list of keys and ids beside the recordset, order it with std::stable_sort, and
 * compare ids row by row, so a wrong order and a lost tie order both show. Two rules run through
 * the tests: Null is the lowest value, and rows with equal keys keep their storage order in both
 * directions.
 */
#include "RecordsetFixture.h"

#include "platform/core/values/AsciiCase.h"
#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Ties are built in: a and A, b and B differ only in case, amount 10.00 occurs three times, and
// rate 1.5 and the day 2024-03-01 twice. Rows 3 and 5 bring the Nulls.
std::shared_ptr<Recordset> sample()
{
    return vouchers({
        {1, "b", Decimal(1000, 2), 1.5, DateTime(QDate(2024, 3, 1))},
        {2, "A", Decimal(-50, 2), 0.25, DateTime(QDate(2024, 1, 1))},
        {3, Variant(), Decimal(1000, 2), Variant(), Variant()},
        {4, "a", Decimal(999, 2), 2.0, DateTime(QDate(2024, 2, 1))},
        {5, "B", Variant(), -1.0, DateTime(QDate(2024, 3, 1))},
        {6, "ab", Decimal(1000, 2), 1.5, DateTime(QDate(2023, 12, 31))},
    });
}

struct SortCase {
    const char* sort;
    const char* expectedIds;
};

class RecordsetSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(RecordsetSort, OrdersRowsStablyByTheKeys)
{
    auto rs = sample();
    rs->setSort(QString::fromUtf8(GetParam().sort));
    EXPECT_EQ(ids(*rs).join(u' '), QString::fromLatin1(GetParam().expectedIds)) << GetParam().sort;
    EXPECT_EQ(rs->sort(), QString::fromUtf8(GetParam().sort));
    // Sorting also leaves the cursor on the first row of the new order.
    EXPECT_EQ(rs->absolutePosition(), 1);
}

// Descending is not ascending read backwards: b and B stay in the order 1 5 both ways. With amount
// DESC, code ASC the three rows at 10.00 are split by code into Null, ab, b, which gives 3 6 1.
INSTANTIATE_TEST_SUITE_P(Table, RecordsetSort, ::testing::Values(
                                                   // Case does not count for ASCII letters, so equal texts keep their storage order.
                                                   SortCase {"code ASC", "3 2 4 6 1 5"}, SortCase {"code", "3 2 4 6 1 5"}, SortCase {"code DESC", "1 5 6 2 4 3"}, SortCase {"amount ASC", "5 2 4 1 3 6"}, SortCase {"amount DESC", "1 3 6 4 2 5"}, SortCase {"rate", "3 5 2 1 6 4"}, SortCase {"day DESC", "1 5 4 2 6 3"}, SortCase {"amount DESC, code ASC", "3 6 1 4 2 5"}, SortCase {"amount desc ,  code desc", "1 6 3 4 2 5"}, SortCase {"rate ASC, day DESC", "3 5 2 1 6 4"}, SortCase {"[code] ASC", "3 2 4 6 1 5"}, SortCase {"CODE asc", "3 2 4 6 1 5"}, SortCase {"id DESC", "6 5 4 3 2 1"}, SortCase {"", "1 2 3 4 5 6"}));

TEST(RecordsetSortErrors, NameTheUnknownFieldOrTheBadDirection)
{
    auto rs = sample();
    rs->setSort(QStringLiteral("code"));
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"nosuch ASC", "nosuch"},
        {"code ASC, missing", "missing"},
        {"code UP", "UP"},
        {"code,,id", "empty key"},
        {"[code ASC", "bracket"},
    };
    for (const auto& c : cases) {
        try {
            rs->setSort(QString::fromLatin1(c.text));
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromLatin1(c.message))) << e.message().toStdString();
        }
        // A refused sort leaves the previous one in place.
        EXPECT_EQ(rs->sort(), QStringLiteral("code"));
        // Comparing the ids as well as the sort text shows that the refused sort did not reorder
        // the view either.
        EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("3 2 4 6 1 5"));
    }
}

TEST(RecordsetSortText, ComparesBytesBeyondAsciiAndLongCommonPrefixes)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("id", FieldType::Int32), fieldOf("t", FieldType::String)});
    int id = 0;
    for (const char* t : {"10020101X", "1002010", "10020101", "账套B", "账套A", "1002010y", "1002010Y", "", "Zz", "zZ9"})
        rs->addRow({++id, t});
    rs->setSort(QStringLiteral("t"));
    // A text sorts before any longer text it begins, so Zz precedes zZ9 once case is ignored.
    // 1002010y and 1002010Y are equal and keep the order they were added in. UTF-8 bytes beyond
    // ASCII are 0x80 or higher, so the Chinese texts come last.
    EXPECT_EQ(column(*rs, "t"), list({"", "1002010", "10020101", "10020101X", "1002010y", "1002010Y", "Zz", "zZ9", "账套A", "账套B"}));
}

TEST(RecordsetSortText, KeepsStorageOrderOfEqualKeysOverManyRows)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("id", FieldType::Int32), fieldOf("k", FieldType::Int32)});
    for (int i = 0; i < 2000; ++i)
        rs->addRow({i, i % 7});
    rs->setSort(QStringLiteral("k DESC"));
    // Keys run from 0 to 6, so 7 lies above them and the first row passes the check as the start
    // of a new group. Within a key the ids must rise: key 6 gives 6, 13, 20 and so on.
    int previousKey = 7, previousId = -1;
    for (int p = 0; p < rs->recordCount(); ++p) {
        const int k = rs->valueAt(p, 1).toInt();
        const int i = rs->valueAt(p, 0).toInt();
        ASSERT_LE(k, previousKey);
        if (k == previousKey) {
            ASSERT_GT(i, previousId);
        }
        previousKey = k;
        previousId = i;
    }
}

// Large texts sorts take other roads (ranks of repeated values, longer packed prefixes);
// each must give the order of a plain stable sort by the same comparison.
TEST(RecordsetSortText, LargeSortsMatchAPlainStableSort)
{
    // distinct bounds the generated number v, so a small value forces many repeated texts and a
    // large one makes repeats rare.
    const struct {
        const char* label;
        int rows;
        int distinct;
        const char* head;
    } cases[] = {
        {"few short codes in mixed case", 5000, 40, ""},
        {"few long names with a common head", 5000, 300, "交易性金融资产-明细科目-"},
        {"mostly distinct texts", 5000, 1000000, "Account "},
        {"distinct long texts", 3000, 1000000, "交易性金融资产-明细科目-子目"},
    };
    for (const auto& c : cases) {
        auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("id", FieldType::Int32), fieldOf("t", FieldType::String)});
        std::vector<std::pair<std::string, int>> reference;
        std::uint32_t x = 12345;
        for (int i = 0; i < c.rows; ++i) {
            // Unsigned arithmetic wraps, and the fixed seed gives the same rows on each run. The
            // shift below drops the low bits, which repeat with short periods in this kind of
            // generator.
            x = x * 1103515245u + 12345u;
            const int v = int((x >> 8) % std::uint32_t(c.distinct));
            // The text depends on v alone, so equal v gives identical text. For v = 1000 the part
            // after the head is 3AB1000.
            std::string t = std::string(c.head) + std::to_string(v % 997) + (v % 2 ? "ab" : "AB") + std::to_string(v);
            if (v % 13 == 0) t = std::string(c.head); // a value that is a prefix of the others
            // One row in 50 is Null, 100 of 5000. These rows stay out of the reference list, which
            // has no key for them.
            if (i % 50 == 7) {
                rs->addRow({i, Variant()});
                continue;
            }
            rs->addRow({i, QString::fromStdString(t)});
            reference.emplace_back(t, i);
        }
        for (const bool desc : {false, true}) {
            auto ref = reference;
            std::stable_sort(ref.begin(), ref.end(), [&](const auto& a, const auto& b) {
                const int r = ascii::compareNoCase(a.first, b.first);
                // Descending swaps the comparison instead of reversing the sorted list, because a
                // reversal would also turn round the rows with equal keys.
                return desc ? r > 0 : r < 0;
            });
            rs->setSort(desc ? QStringLiteral("t DESC") : QStringLiteral("t"));
            const int nulls = c.rows - int(ref.size());
            // Ascending, the Nulls fill the first places, so reference row 0 is found at index 100
            // when there are 100 of them; descending, it is at index 0.
            const int first = desc ? 0 : nulls;
            for (std::size_t i = 0; i < ref.size(); ++i)
                ASSERT_EQ(rs->valueAt(first + int(i), 0).toInt(), ref[i].second) << c.label << (desc ? " DESC" : "") << " at " << i;
            for (int i = 0; i < nulls; ++i)
                ASSERT_TRUE(rs->isNullAt(desc ? int(ref.size()) + i : i, 1)) << c.label;
        }
    }
}

// Numbers and dates of many rows take the radix road; it must give the order of a plain stable
// sort, with negative numbers, repeated values (stability), -0.0 and Nulls.
TEST(RecordsetSortNumbers, LargeSortsMatchAPlainStableSort)
{
    // For Int64 the scale is no scale but picks the multiplier used below, so the field itself is
    // declared with 0.
    const struct {
        const char* label;
        FieldType type;
        int scale;
    } cases[] = {
        {"64-bit integers", FieldType::Int64, 0},
        {"multiples of 65536 (a low digit shared by all)", FieldType::Int64, 1},
        {"exact amounts", FieldType::Decimal, 2},
        {"doubles", FieldType::Double, 0},
        {"dates", FieldType::DateTime, 0},
    };
    for (const auto& c : cases) {
        auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("id", FieldType::Int32), fieldOf("v", c.type, c.type == FieldType::Decimal ? c.scale : 0)});
        // A double holds integers exactly up to 2 to the power 53, about 9.0e15. The largest
        // integer key is about 1.0e15 and the largest date key about 3.0e14, so no two different
        // values fall together.
        std::vector<std::pair<double, int>> reference; // a key that orders as the value does
        std::uint64_t x = 88172645463325252ull;
        for (int i = 0; i < 20000; ++i) {
            // The state must start nonzero: xorshift would stay at zero for good.
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            // Few distinct values in one case of three, so that stability shows.
            const std::int64_t raw = (i % 3 == 0) ? std::int64_t(x % 50) - 25 : std::int64_t(x % 2000000001ull) - 1000000000;
            if (i % 97 == 5) {
                rs->addRow({i, Variant()});
                continue;
            }
            switch (c.type) {
            case FieldType::Int64: {
                const std::int64_t factor = c.scale == 1 ? 65536 : 1000003;
                rs->addRow({i, Variant(raw * factor)});
                reference.emplace_back(double(raw) * double(factor), i);
                break;
            }
            case FieldType::Decimal:
                rs->addRow({i, Variant(Decimal(raw, 2))});
                reference.emplace_back(double(raw), i);
                break;
            case FieldType::Double: {
                // A raw value of 0 becomes -0.0 on odd rows and 0.0 on even ones. The two compare
                // equal, so the sort must treat them as a tie and keep storage order, although
                // their bits differ.
                const double d = raw == 0 ? (i % 2 ? -0.0 : 0.0) : double(raw) / 7.0;
                rs->addRow({i, Variant(d)});
                reference.emplace_back(d, i);
                break;
            }
            default:
                // The key is the day times the milliseconds in a day, plus the time. Raw -3 and 3
                // both give day 2460000 at 3 ms, which adds further ties.
                rs->addRow({i, Variant(DateTime::fromJulianDay(2460000 + raw / 1000, int(std::abs(raw) % 86400000)))});
                reference.emplace_back(double(2460000 + raw / 1000) * 86400000.0 + double(std::abs(raw) % 86400000), i);
                break;
            }
        }
        for (const bool desc : {false, true}) {
            auto ref = reference;
            std::stable_sort(ref.begin(), ref.end(), [&](const auto& a, const auto& b) { return desc ? a.first > b.first : a.first < b.first; });
            rs->setSort(desc ? QStringLiteral("v DESC") : QStringLiteral("v"));
            // The Nulls are rows 5, 102, 199 and so on, 207 of 20000, so in ascending order the
            // comparison starts at index 207.
            const int nulls = rs->recordCount() - int(ref.size());
            const int first = desc ? 0 : nulls;
            for (std::size_t i = 0; i < ref.size(); ++i)
                ASSERT_EQ(rs->valueAt(first + int(i), 0).toInt(), ref[i].second) << c.label << (desc ? " DESC" : "") << " at " << i;
        }
    }
}

TEST(RecordsetSortMixed, SortsEveryFieldTypeByValue)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
        fieldOf("b", FieldType::Boolean), fieldOf("i8", FieldType::Int64), fieldOf("cur", FieldType::Currency),
        fieldOf("dt", FieldType::DateTime), fieldOf("f", FieldType::Single)});
    rs->addRow({true, std::int64_t(-5000000000), Decimal(12345, 4), DateTime(QDate(2024, 1, 1), 1000), 2.5});
    // The Int64 values of 5000000000 and its negative do not fit in 32 bits, and the currency
    // values carry scales 4, 0 and 0, so the sort must compare 12345 at scale 4 as 1.2345.
    rs->addRow({false, std::int64_t(5000000000), Decimal(-1, 0), DateTime(QDate(2024, 1, 1), 0), -0.5});
    rs->addRow({Variant(), std::int64_t(0), Decimal(2, 0), DateTime(QDate(2023, 1, 1), 5), 1.0});
    rs->setSort(QStringLiteral("b"));
    EXPECT_EQ(column(*rs, "b"), list({"<null>", "False", "True"}));
    rs->setSort(QStringLiteral("i8"));
    EXPECT_EQ(column(*rs, "i8"), list({"-5000000000", "0", "5000000000"}));
    rs->setSort(QStringLiteral("cur DESC"));
    EXPECT_EQ(column(*rs, "cur"), list({"2.0000", "1.2345", "-1.0000"}));
    rs->setSort(QStringLiteral("dt"));
    // The second DateTime argument is in milliseconds: 1000 shows as 00:00:01. The 5 ms of the
    // first row are too small to show but still bring out the time part, while exact midnight
    // prints as a bare date.
    EXPECT_EQ(column(*rs, "dt"), list({"2023-01-01 00:00:00", "2024-01-01", "2024-01-01 00:00:01"}));
    rs->setSort(QStringLiteral("f"));
    EXPECT_EQ(column(*rs, "f"), list({"-0.5", "1", "2.5"}));
}

} // namespace
