/*
 * Checks which rows a filter expression leaves visible, which errors a bad expression raises, and
 * how a filter combines with sorting and later added rows. The table-driven cases pair an
 * expression with the ids it should show, in storage order, and run through one shared test body.
 * The error cases start from a working filter, because a refused one must leave both the filter
 * text and the view untouched.
 */
#include "RecordsetFixture.h"

#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Row 3 is Null in code, rate and day, and row 5 in amount, so conditions on those fields meet a
// Null. Rows 1 and 2 share the prefix 1002, and rows 4 and 5 differ in the case of Bank.
std::shared_ptr<Recordset> sample()
{
    return vouchers({
        {1, "1002", Decimal(10000, 2), 1.5, DateTime(QDate(2024, 1, 15))},
        {2, "100201", Decimal(-5050, 2), 0.25, DateTime(QDate(2024, 1, 31))},
        {3, Variant(), Decimal(0, 2), Variant(), Variant()},
        {4, "Bank 'A'", Decimal(999, 2), 2.0, DateTime(QDate(2024, 2, 1))},
        {5, "bank b", Variant(), -1.0, DateTime(QDate(2024, 2, 29))},
        {6, "应收账款", Decimal(12345678, 2), 1.5, DateTime(QDate(2023, 12, 31))},
    });
}

struct FilterCase {
    const char* criteria;
    const char* expectedIds;
};

class RecordsetFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(RecordsetFilter, ShowsOnlyMatchingRows)
{
    auto rs = sample();
    rs->setFilter(QString::fromUtf8(GetParam().criteria));
    EXPECT_EQ(ids(*rs).join(u' '), QString::fromLatin1(GetParam().expectedIds)) << GetParam().criteria;
    EXPECT_EQ(rs->recordCount(), ids(*rs).size());
    // The text is handed back as it was set, not in a normalised form.
    EXPECT_EQ(rs->filter(), QString::fromUtf8(GetParam().criteria));
}

// A Null fails ordinary comparisons, even <>: amount <> 0 leaves out row 5, and rate < 0.5 leaves
// out row 3. Unlike in SQL, = NULL and <> NULL work as IS NULL and IS NOT NULL do. The field's
// type decides how a literal is compared, so code = 1002 matches text and amount = '100.00'
// matches a number. In #1/31/2024# the month comes first.
INSTANTIATE_TEST_SUITE_P(Operators, RecordsetFilter, ::testing::Values(FilterCase {"id = 2", "2"}, FilterCase {"id <> 2", "1 3 4 5 6"}, FilterCase {"id < 3", "1 2"}, FilterCase {"id > 3", "4 5 6"}, FilterCase {"id <= 3", "1 2 3"}, FilterCase {"id >= 5", "5 6"}, FilterCase {"id=2", "2"}, FilterCase {"amount = 100", "1"}, FilterCase {"amount = '100.00'", "1"}, FilterCase {"amount < 0", "2"}, FilterCase {"amount >= 9.99", "1 4 6"}, FilterCase {"amount >= 99.9", "1 6"}, FilterCase {"amount <> 0", "1 2 4 6"}, FilterCase {"rate = 1.5", "1 6"}, FilterCase {"rate < 0.5", "2 5"}, FilterCase {"day = #2024-01-31#", "2"}, FilterCase {"day >= #2024-02-01#", "4 5"}, FilterCase {"day < #1/31/2024#", "1 6"}, FilterCase {"day > '2024-01-31'", "4 5"}, FilterCase {"code = '1002'", "1"}, FilterCase {"code = 1002", "1"}, FilterCase {"code = 'BANK B'", "5"}, FilterCase {"code = 'Bank ''A'''", "4"}, FilterCase {"code > '2'", "4 5 6"}, FilterCase {"code = '应收账款'", "6"}, FilterCase {"code = NULL", "3"}, FilterCase {"code <> NULL", "1 2 4 5 6"}, FilterCase {"code IS NULL", "3"}, FilterCase {"amount IS NOT NULL", "1 2 3 4 6"}, FilterCase {"[code] = '1002'", "1"}, FilterCase {"CODE = '1002'", "1"}, FilterCase {"", "1 2 3 4 5 6"}));

// A pattern without a wildcard must match the whole text, and '*' still skips the Null code of row
// 3. In '%''' the doubled quote stands for one, so the pattern asks for text ending in a quote, as
// Bank 'A' does.
INSTANTIATE_TEST_SUITE_P(Like, RecordsetFilter, ::testing::Values(FilterCase {"code LIKE '1002*'", "1 2"}, FilterCase {"code LIKE '1002%'", "1 2"}, FilterCase {"code LIKE '*01'", "2"}, FilterCase {"code LIKE '%ANK%'", "4 5"}, FilterCase {"code like 'bank*'", "4 5"}, FilterCase {"code LIKE '1002'", "1"}, FilterCase {"code LIKE '*'", "1 2 4 5 6"}, FilterCase {"code LIKE '*账*'", "6"}, FilterCase {"code LIKE '%'''", "4"}));

// In the case with lower-case and/or, the AND pair keeps row 1 and the OR adds row 6; taking the
// OR first would leave row 1 alone.
INSTANTIATE_TEST_SUITE_P(AndOr, RecordsetFilter, ::testing::Values(FilterCase {"id > 1 AND id < 5", "2 3 4"}, FilterCase {"id = 1 OR id = 6", "1 6"},
                                                                   // AND binds tighter than OR.
                                                                   FilterCase {"id = 1 OR id = 2 AND amount > 0", "1"}, FilterCase {"id = 1 OR id > 4 AND rate > 0", "1 6"}, FilterCase {"(id = 1 OR id > 4) AND rate > 0", "1 6"}, FilterCase {"(id = 1 OR id = 2) AND amount > 0", "1"}, FilterCase {"(id = 2 OR id = 5) AND (code LIKE 'bank*' OR amount < 0)", "2 5"}, FilterCase {"((id = 3))", "3"}, FilterCase {"code LIKE '1002*' and rate > 1 or id = 6", "1 6"}, FilterCase {"id = 99", ""}));

TEST(RecordsetFilterErrors, ExplainUnknownFieldsAndBadSyntax)
{
    const struct {
        const char* criteria;
        const char* message;
    } cases[] = {
        {"nosuch = 1", "Unknown field 'nosuch'"},
        {"id = 1 AND missing > 2", "Unknown field 'missing'"},
        {"id 1", "expected a comparison operator"},
        {"id =", "expected a value"},
        {"id = 1 AND", "expected a field name"},
        {"(id = 1", "expected ')'"},
        {"id = 1)", "expected AND, OR or the end"},
        {"code = 'open", "not closed"},
        {"day = #2024-01-01", "not closed"},
        {"code LIKE 'a*b'", "wildcards only at its start and end"},
        {"code LIKE 5", "quoted pattern"},
        {"amount LIKE '1*'", "LIKE needs a text field"},
        {"id = 'abc'", "is not a number"},
        {"day = 'soon'", "is not a date"},
        {"id < NULL", "NULL can only be compared"},
        {"id = 1 & id = 2", "unexpected character '&'"},
        {"code IS 5", "expected NULL after IS"},
    };
    for (const auto& c : cases) {
        auto rs = sample();
        rs->setFilter(QStringLiteral("id > 4"));
        try {
            rs->setFilter(QString::fromUtf8(c.criteria));
            // Records the failure and lets the loop go on, so one expression wrongly accepted does
            // not hide the cases after it.
            ADD_FAILURE() << "no error for " << c.criteria;
        } catch (const Exception& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message)))
                << c.criteria << " gave: " << e.message().toStdString();
        }
        // The recordset keeps the filter it had.
        EXPECT_EQ(rs->filter(), QStringLiteral("id > 4"));
        EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("5 6"));
    }
}

TEST(RecordsetFilterAndSort, FilterFirstThenSortOrder)
{
    auto rs = sample();
    rs->setSort(QStringLiteral("amount DESC"));
    rs->setFilter(QStringLiteral("rate > 0"));
    // Rows 3 and 5 fail rate > 0; the rest run 123456.78, 100.00, 9.99, -50.50. A filter set after
    // the sort must keep that order.
    EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("6 1 4 2"));
    rs->setSort(QStringLiteral("rate DESC, id DESC"));
    // Rows 6 and 1 tie at rate 1.5, and the second key puts the higher id first.
    EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("4 6 1 2"));
    rs->setFilter(QString());
    // Null is the lowest value, so it comes last in descending order.
    EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("4 6 1 2 5 3"));
    rs->setSort(QString());
    EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("1 2 3 4 5 6"));
}

TEST(RecordsetFilterAndSort, RowsAddedLaterJoinAFilteredViewWhenTheyMatch)
{
    auto rs = sample();
    rs->setFilter(QStringLiteral("rate > 1"));
    EXPECT_EQ(rs->recordCount(), 3);
    rs->addRow({7, "x", Decimal(1, 0), 5.0, Variant()});
    rs->addRow({8, "y", Decimal(1, 0), 0.0, Variant()});
    EXPECT_EQ(ids(*rs).join(u' '), QStringLiteral("1 4 6 7"));
    // positionOf takes storage indexes: 6 is id 7, fourth in the view, and 7 is id 8, kept out by
    // its rate of 0.0.
    EXPECT_EQ(rs->positionOf(6), 3);
    EXPECT_EQ(rs->positionOf(7), -1);
}

} // namespace
