// TDataSet behaviour: locate, controls suspension, active-record scopes, field look-up, bookmarks
// and the default cursor, over the ADO dataset and over a dataset of another kind.
#include "DataFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/data/TADODataSet.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Gives each test a freshly opened dataset over the voucher rows, along with counters for the two
// signals.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The recordset is set before the signals are connected, so opening it is not counted and
        // both counters start at 0.
        ds.setRecordset(makeVouchers());
        QObject::connect(&ds, &TDataSet::dataChanged, [this] { ++dataChanges; });
        QObject::connect(&ds, &TDataSet::stateChanged, [this] { ++stateChanges; });
    }
    // Identifies the current row by its id value, which stays with the row when a sort or filter
    // changes record numbers.
    int idOfCurrent() const { return ds.fieldByName(u"id")->value().toInt(); }

    TADODataSet ds;
    int dataChanges = 0;
    int stateChanges = 0;
};

constexpr LocateOptions CI = int(LocateOption::CaseInsensitive);

// One locate call and the id of the row it should land on. 0 can mean not found because the
// fixture's ids run from 1 to 5.
struct LocateCase {
    const char* title;
    QString fields;
    Variant values;
    LocateOptions options;
    int expectedId; // 0 = not found
};

TEST_F(DataSetTest, LocateMatchesWholeValuesAsText)
{
    // Several rows would hit an earlier record if matching were looser. "B0" must skip b02, which
    // merely starts with it, and land on id 3, whereas "ba" with PartialKey stops at Bank, id 2,
    // before reaching bank. Numbers compare by value, so 2 finds 2.00 but 2.001 does not. With two
    // keys both must match in the same row: A01 and Bank each exist, but never together.
    const std::vector<LocateCase> cases = {
        {"case-insensitive whole value", "code", "B02", CI, 2},
        {"whole value, not a prefix", "code", "B0", CI, 3},
        {"case counts without the option", "code", "b0", 0, 0},
        {"first of two equal keys", "code", "a01", CI, 1},
        {"two keys with ;", "code;name", Variant(VariantArray {"A01", "CASH2"}), CI, 5},
        {"two keys with ,", "code, name", Variant(VariantArray {"b0", "BANK"}), CI, 3},
        {"two keys, one differs", "code;name", Variant(VariantArray {"A01", "Bank"}), CI, 0},
        {"one key as a one-element array", "code", Variant(VariantArray {"c10"}), CI, 4},
        {"number by value", "amount", Variant(2), CI, 4},
        {"number not close enough", "amount", Variant(2.001), CI, 0},
        {"decimal against double", "amount", Variant(-2.5), CI, 2},
        {"integer field against text", "id", "4", CI, 4},
        {"null matches null only", "rate", Variant(), CI, 4},
        {"empty text is not null", "rate", "", CI, 0},
        {"partial key", "name", "ba", CI | int(LocateOption::PartialKey), 2},
        {"field names without regard to case", "CODE", "c10", CI, 4},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.title);
        // Starting on the last row shows that the search begins at the first record and not at the
        // current one. It also gives a failed search a known place to stay, id 5. Where 5 is the
        // expected hit as well, the returned flag alone tells success from failure.
        ds.last();
        const bool found = ds.locate(c.fields, c.values, c.options);
        EXPECT_EQ(found, c.expectedId != 0);
        EXPECT_EQ(idOfCurrent(), c.expectedId != 0 ? c.expectedId : 5);
    }
}

TEST_F(DataSetTest, LocateNotFoundLeavesPositionAndSendsNothing)
{
    ds.setRecNo(3);
    // Clears the notification caused by the move above, so the checks count what locate itself
    // sends.
    dataChanges = 0;
    EXPECT_FALSE(ds.locate("code", "ZZZ", CI));
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_EQ(dataChanges, 0);
    EXPECT_TRUE(ds.locate("code", "c10", CI));
    EXPECT_EQ(ds.recNo(), 4);
    EXPECT_EQ(dataChanges, 1);
}

TEST_F(DataSetTest, LocateRejectsBadArguments)
{
    EXPECT_THROW(ds.locate("nope", "x", CI), Exception);
    // Two field names need an array of two values; a single value is refused instead of being
    // matched against the first field alone.
    EXPECT_THROW(ds.locate("code;name", "A01", CI), Exception);
    EXPECT_THROW(ds.locate("", "A01", CI), Exception);
    ds.close();
    EXPECT_THROW(ds.locate("code", "A01", CI), Exception);
}

TEST_F(DataSetTest, LocateFollowsSortAndFilter)
{
    // In descending id order the second A01 row, id 5, comes first. Without the sort, the same
    // call would find id 1.
    ds.setSort("id DESC");
    ASSERT_TRUE(ds.locate("code", "A01", CI));
    EXPECT_EQ(idOfCurrent(), 5); // first in the current order
    EXPECT_EQ(ds.recNo(), 1);
    // The filter leaves just the row with id 4, so A01 can no longer be found although the
    // recordset still holds it.
    ds.setFilter("name = 'Fees'");
    EXPECT_FALSE(ds.locate("code", "A01", CI));
    EXPECT_TRUE(ds.locate("code", "c10", CI));
}

TEST_F(DataSetTest, DisableControlsSendsOneChangeAtTheLastEnable)
{
    // Calls nest: two disables need two enables. The three moves made in between are reported as a
    // single change, sent by the last enable and not by the first.
    ds.disableControls();
    ds.disableControls();
    EXPECT_TRUE(ds.controlsDisabled());
    ds.next();
    ds.next();
    ds.locate("code", "c10", CI);
    ds.enableControls();
    EXPECT_EQ(dataChanges, 0);
    EXPECT_TRUE(ds.controlsDisabled());
    ds.enableControls();
    EXPECT_EQ(dataChanges, 1);
    EXPECT_FALSE(ds.controlsDisabled());
    ds.enableControls(); // unbalanced: ignored
    EXPECT_EQ(dataChanges, 1);
    // A normal move notifies again at once, which shows that the extra enable did not upset the
    // nesting count.
    ds.next();
    EXPECT_EQ(dataChanges, 2);
}

TEST_F(DataSetTest, DisableControlsWithoutChangeSendsNothing)
{
    ds.disableControls();
    ds.disableControls();
    // A failed search moves nothing, so there is no pending change for the last enable to send.
    EXPECT_FALSE(ds.locate("code", "none", CI));
    ds.enableControls();
    ds.enableControls();
    EXPECT_EQ(dataChanges, 0);
}

TEST_F(DataSetTest, ReopeningWhileDisabledTellsStateAtOnceAndChangeAtTheEnd)
{
    ds.disableControls();
    stateChanges = 0;
    ds.setRecordset(makeVouchers());
    EXPECT_EQ(stateChanges, 2); // closed and opened: controls must drop the old fields
    EXPECT_EQ(dataChanges, 0);
    ds.enableControls();
    // The data change caused by reopening was held back and arrives once, with the enable.
    EXPECT_EQ(dataChanges, 1);
}

TEST_F(DataSetTest, ActiveRecordScopeReadsAnotherRowWithoutMoving)
{
    ds.setRecNo(2);
    dataChanges = 0;
    TField* id = ds.fieldByName(u"id");
    {
        // The scope redirects field reads and activeRecNo to row 4 while recNo stays at 2. Its end
        // restores the row that was active before it, so the inner scope falls back to row 4 and
        // the outer one to the cursor. The braces matter because they decide when each scope ends.
        TDataSet::ActiveRecordScope row4(&ds, 4);
        EXPECT_EQ(id->value().toInt(), 4);
        EXPECT_EQ(ds.activeRecNo(), 4);
        EXPECT_EQ(ds.recNo(), 2);
        {
            TDataSet::ActiveRecordScope row1(&ds, 1);
            EXPECT_EQ(id->value().toInt(), 1);
        }
        EXPECT_EQ(id->value().toInt(), 4);
    }
    EXPECT_EQ(id->value().toInt(), 2);
    EXPECT_EQ(ds.activeRecNo(), 2);
    EXPECT_EQ(dataChanges, 0);
}

TEST_F(DataSetTest, ActiveRecordScopeReadsRowsAtEof)
{
    ds.last();
    // Moving on from the last row leaves no current record. The scope must still be able to read
    // row 3 from that state.
    ds.next();
    ASSERT_TRUE(ds.eof());
    TDataSet::ActiveRecordScope row3(&ds, 3);
    EXPECT_EQ(ds.fieldByName(u"code")->asString(), "B0");
}

TEST_F(DataSetTest, FieldByNameIgnoresCaseAndNamesMissingField)
{
    EXPECT_EQ(ds.fieldByName(u"CoDe")->fieldName(), "code");
    // findField returns null for an unknown name, while fieldByName raises and repeats the name
    // exactly as the caller spelled it.
    EXPECT_EQ(ds.findField(u"missing"), nullptr);
    try {
        ds.fieldByName(u"Missing_Fld");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Field 'Missing_Fld' not found");
    }
}

TEST_F(DataSetTest, ClosedDatasetHasNoFieldsAndRefusesReads)
{
    // The field is read before closing to show it worked. The pointer is not used afterwards,
    // because closing leaves the dataset without fields.
    TField* id = ds.fieldByName(u"id");
    EXPECT_EQ(id->value().toInt(), 1);
    ds.close();
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_EQ(ds.recordCount(), 0);
    EXPECT_EQ(ds.recNo(), -1);
    EXPECT_EQ(ds.fieldCount(), 0);
    EXPECT_THROW(ds.fieldValue(0), Exception);
    EXPECT_TRUE(ds.eof());
}

TEST_F(DataSetTest, NavigationAndEofBof)
{
    EXPECT_EQ(ds.recNo(), 1);
    // Standing on the first record is not yet bof. A further prior() sets it, and from then on
    // there is no current record, so recNo is -1.
    EXPECT_FALSE(ds.bof());
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), -1);
    ds.first();
    int seen = 0;
    while (!ds.eof()) {
        ++seen;
        ds.next();
    }
    EXPECT_EQ(seen, 5);
    EXPECT_EQ(ds.recNo(), -1);
    // After the loop the cursor is past the end, where reading a field raises instead of returning
    // the last row's value.
    EXPECT_THROW(ds.fieldByName(u"id")->value(), Exception);
    ds.last();
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(idOfCurrent(), 5);
}

TEST_F(DataSetTest, BookmarksSurviveSortAndFailForFilteredRows)
{
    ds.setRecNo(2);
    const TDataSet::TBookmark b = ds.bookmark();
    ASSERT_NE(b, TDataSet::NoBookmark);
    // Id 2 has the amount -2.50, the smallest of the five, so the sort moves it from record 2 to
    // record 5. The bookmark has to follow the row and not its number.
    ds.setSort("amount DESC");
    ds.first();
    ds.gotoBookmark(b);
    EXPECT_EQ(idOfCurrent(), 2);
    EXPECT_EQ(ds.recNo(), 5); // smallest amount, last when descending
    ds.setFilter("id > 2");
    // The filter hides id 2. The bookmark then counts as invalid, and going to it raises instead
    // of landing on a neighbouring row.
    EXPECT_FALSE(ds.bookmarkValid(b));
    EXPECT_THROW(ds.gotoBookmark(b), Exception);
    ds.last();
    ds.next();
    EXPECT_EQ(ds.bookmark(), TDataSet::NoBookmark);
}

TEST(DataSetOfAnotherKind, DefaultCursorWalksAndLocates)
{
    // The lower-case field names and the upper-case Y let the locate call below, with "K" and "y",
    // check that case is ignored in both the name and the value.
    VectorDataSet ds({"k", "v"}, {{"x", "1"}, {"Y", "2"}, {"z", "3"}});
    ds.open();
    int changes = 0;
    QObject::connect(&ds, &TDataSet::dataChanged, [&] { ++changes; });
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldByName(u"v")->asString();
    EXPECT_EQ(seen, QStringList({"1", "2", "3"}));
    EXPECT_THROW(ds.fieldValue(0), Exception); // past the end
    ds.prior(); // back onto the last record
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.fieldByName(u"k")->asString(), "z");
    EXPECT_TRUE(ds.locate("K", "y", CI));
    EXPECT_EQ(ds.recNo(), 2);
    // The walk above has already sent notifications, so the next check counts from here.
    const int before = changes;
    ds.next();
    EXPECT_EQ(changes, before + 1); // one notification per move
    const TDataSet::TBookmark b = ds.bookmark();
    ds.first();
    ds.gotoBookmark(b);
    EXPECT_EQ(ds.recNo(), 3);
    // VectorDataSet's bookmarks are multiples of ten, so 7 belongs to no row.
    EXPECT_FALSE(ds.bookmarkValid(7));
}

} // namespace
