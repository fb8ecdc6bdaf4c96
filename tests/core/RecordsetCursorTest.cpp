/*
 * Exercises a Recordset's cursor, bookmarks, value access, cloning and row adding on small
 * in-memory tables. Each test builds its own recordset, so none relies on state left by another.
 * Three numberings meet here: absolutePosition counts from 1 in the current view, valueAt, textAt
 * and bookmarkAt count from 0 in that view, and a bookmark is a 0-based row index in storage.
 * Sorting and filtering change the view and so the first two, while a bookmark keeps naming the
 * same row.
 */
#include "RecordsetFixture.h"

#include "platform/core/Exception.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Codes run against the ids: id 1 has c5 and id 5 has c1. Sorting by code therefore reverses the
// rows, which tells a sorted view from storage order.
std::shared_ptr<Recordset> five()
{
    std::vector<VariantArray> rows;
    for (int i = 1; i <= 5; ++i)
        rows.push_back({i, QStringLiteral("c%1").arg(6 - i), Decimal(i * 100, 2), double(i), DateTime(QDate(2024, 1, i))});
    return vouchers(rows);
}

TEST(RecordsetPositions, WalkFromFirstToEofAndBack)
{
    auto rs = five();
    EXPECT_EQ(rs->recordCount(), 5);
    EXPECT_EQ(rs->absolutePosition(), 1);
    EXPECT_FALSE(rs->bof());
    EXPECT_FALSE(rs->eof());
    QStringList seen;
    for (rs->moveFirst(); !rs->eof(); rs->moveNext())
        seen << rs->value(QStringLiteral("id")).toString();
    EXPECT_EQ(seen.join(u' '), QStringLiteral("1 2 3 4 5"));
    EXPECT_EQ(rs->absolutePosition(), Recordset::PositionEOF);
    // EOF lies past the last row with no row under it, so stepping on, reading a value and taking
    // a bookmark must all throw instead of quietly using row 5.
    EXPECT_THROW(rs->moveNext(), Exception);
    EXPECT_THROW(rs->value(0), Exception);
    EXPECT_THROW(rs->bookmark(), Exception);
    rs->moveLast();
    EXPECT_EQ(rs->absolutePosition(), 5);
    rs->movePrevious();
    EXPECT_EQ(rs->value(0).toInt(), 4);
    rs->moveFirst();
    rs->movePrevious();
    EXPECT_TRUE(rs->bof());
    EXPECT_EQ(rs->absolutePosition(), Recordset::PositionBOF);
    EXPECT_THROW(rs->movePrevious(), Exception);
    EXPECT_THROW(rs->isNull(0), Exception);
    rs->moveNext();
    EXPECT_EQ(rs->absolutePosition(), 1);
}

TEST(RecordsetPositions, SetAbsolutePositionInRangeOnly)
{
    auto rs = five();
    rs->setAbsolutePosition(3);
    EXPECT_EQ(rs->value(0).toInt(), 3);
    EXPECT_EQ(rs->absolutePosition(), 3);
    // 0 and 6 lie just outside the valid range 1 to 5. The BOF and EOF constants are results of
    // absolutePosition, not accepted targets.
    for (int bad : {0, 6, -1, Recordset::PositionBOF, Recordset::PositionEOF}) {
        EXPECT_THROW(rs->setAbsolutePosition(bad), Exception) << bad;
        EXPECT_EQ(rs->absolutePosition(), 3) << "a refused position does not move the cursor";
    }
    rs->setSort(QStringLiteral("code"));
    // A new sort puts the cursor on the first row; it does not follow id 3. The order is now c1 to
    // c5, so position 2 is id 4.
    EXPECT_EQ(rs->absolutePosition(), 1);
    rs->setAbsolutePosition(2);
    EXPECT_EQ(rs->value(0).toInt(), 4); // c2
}

TEST(RecordsetPositions, AnEmptyRecordsetIsBofAndEof)
{
    auto rs = vouchers({});
    EXPECT_EQ(rs->recordCount(), 0);
    EXPECT_TRUE(rs->bof());
    EXPECT_TRUE(rs->eof());
    EXPECT_LT(rs->absolutePosition(), 0);
    EXPECT_THROW(rs->setAbsolutePosition(1), Exception);
    EXPECT_THROW(rs->value(0), Exception);
    // On no rows moveFirst and moveLast are harmless, while setAbsolutePosition(1) throws.
    rs->moveFirst();
    rs->moveLast();
    EXPECT_TRUE(rs->bof() && rs->eof());
    // A filter that hides everything gives the same.
    auto full = five();
    full->setFilter(QStringLiteral("id > 10"));
    EXPECT_TRUE(full->bof());
    EXPECT_TRUE(full->eof());
    EXPECT_EQ(full->recordCount(), 0);
}

TEST(RecordsetBookmarks, NameStorageRowsAcrossSortAndFilter)
{
    auto rs = five();
    rs->setAbsolutePosition(2);
    const Recordset::Bookmark second = rs->bookmark();
    EXPECT_EQ(second, 1);
    rs->setSort(QStringLiteral("id DESC"));
    // The view is now 5 4 3 2 1. Id 2 sits at 0-based index 3, which absolutePosition reports as
    // 4, and index 0 shows id 5, storage index 4.
    EXPECT_EQ(rs->positionOf(second), 3);
    EXPECT_EQ(rs->bookmarkAt(0), 4);
    rs->setBookmark(second);
    EXPECT_EQ(rs->absolutePosition(), 4);
    EXPECT_EQ(rs->value(0).toInt(), 2);
    rs->setFilter(QStringLiteral("id <> 2"));
    // For a hidden row positionOf answers -1 where setBookmark throws. Numbers that name no row
    // fare alike: -5 gives -1 and 99 throws.
    EXPECT_EQ(rs->positionOf(second), -1);
    EXPECT_THROW(rs->setBookmark(second), Exception);
    EXPECT_THROW(rs->setBookmark(99), Exception);
    EXPECT_EQ(rs->positionOf(-5), -1);
    for (int p = 0; p < rs->recordCount(); ++p)
        EXPECT_EQ(rs->positionOf(rs->bookmarkAt(p)), p);
}

TEST(RecordsetBookmarks, PositionOfFollowsResorting)
{
    auto rs = five();
    rs->setSort(QStringLiteral("code"));
    // Storage row 0 is id 1 with c5, the highest code, hence the last index. A mapping not
    // refreshed by the next setSort would still answer 4.
    EXPECT_EQ(rs->positionOf(0), 4);
    rs->setSort(QStringLiteral("id"));
    EXPECT_EQ(rs->positionOf(0), 0);
    rs->setSort(QString());
    EXPECT_EQ(rs->positionOf(3), 3);
}

TEST(RecordsetValues, ByPositionWithoutMovingTheCursor)
{
    auto rs = five();
    rs->setAbsolutePosition(4);
    EXPECT_EQ(rs->valueAt(0, 2), Variant(Decimal(100, 2)));
    EXPECT_EQ(rs->valueAt(0, 2).toString(), QStringLiteral("1.00"));
    EXPECT_EQ(rs->valueAt(4, 4), Variant(DateTime(QDate(2024, 1, 5))));
    EXPECT_EQ(rs->absolutePosition(), 4);
    // The table has five rows and five fields, so index 5 is one past the end for both arguments.
    EXPECT_THROW(rs->valueAt(5, 0), Exception);
    EXPECT_THROW(rs->valueAt(-1, 0), Exception);
    EXPECT_THROW(rs->valueAt(0, 5), Exception);
    EXPECT_THROW(rs->isNullAt(7, 0), Exception);
    EXPECT_THROW(rs->bookmarkAt(5), Exception);
}

TEST(RecordsetValues, TextByPositionAsHeldInUtf8)
{
    auto rs = vouchers({{1, QStringLiteral("会计"), Decimal(1, 2), 1.0, DateTime(QDate(2024, 1, 1))},
                        {2, Variant(), Decimal(2, 2), 2.0, DateTime(QDate(2024, 1, 2))},
                        {3, QString(), Decimal(3, 2), 3.0, DateTime(QDate(2024, 1, 3))},
                        {4, QString(QChar(0xFEFF)) + QStringLiteral("x"), Decimal(4, 2), 4.0, DateTime(QDate(2024, 1, 4))}});
    EXPECT_EQ(rs->textAt(0, 1), std::string_view("\xE4\xBC\x9A\xE8\xAE\xA1"));
    // An empty view stands for both Null and empty text, so a caller who must tell them apart
    // needs isNullAt.
    EXPECT_TRUE(rs->textAt(1, 1).empty()) << "Null";
    EXPECT_TRUE(rs->textAt(2, 1).empty());
    // The escape \xBF ends before x, which is no hex digit, so the literal is the three mark bytes
    // followed by x.
    EXPECT_EQ(rs->textAt(3, 1), std::string_view("\xEF\xBB\xBFx")) << "a leading byte-order mark is kept";
    // In the current order, as valueAt.
    rs->setSort(QStringLiteral("id DESC"));
    EXPECT_EQ(rs->textAt(3, 1), std::string_view("\xE4\xBC\x9A\xE8\xAE\xA1"));
    EXPECT_THROW(rs->textAt(0, 2), Exception) << "no text field";
    EXPECT_THROW(rs->textAt(4, 1), Exception);
}

TEST(RecordsetFields, LookUpByNameWithoutCase)
{
    auto rs = five();
    EXPECT_EQ(rs->fieldCount(), 5);
    EXPECT_EQ(rs->fieldIndex(u"AMOUNT"), 2);
    EXPECT_EQ(rs->fieldIndex(u"nosuch"), -1);
    EXPECT_EQ(rs->field(2).numericScale, 2);
    // Caught by hand because the message must name the missing field; FAIL ends the test if
    // nothing is thrown.
    try {
        rs->requireField(u"nosuch");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuch")));
    }
    EXPECT_THROW(rs->field(5), Exception);
    EXPECT_THROW(rs->value(QStringLiteral("nosuch")), Exception);
    // Lookup ignores case, so a and A would be one name, and the constructor refuses the pair.
    EXPECT_THROW(Recordset({fieldOf("a", FieldType::String), fieldOf("A", FieldType::Int32)}), Exception);
}

TEST(RecordsetClone, SharesRowsWithItsOwnCursorAndView)
{
    auto rs = five();
    rs->setSort(QStringLiteral("id DESC"));
    rs->setFilter(QStringLiteral("id > 1"));
    rs->setAbsolutePosition(3);
    auto c = rs->clone();
    EXPECT_TRUE(c->isReadOnly());
    EXPECT_FALSE(rs->isReadOnly());
    EXPECT_TRUE(c->sort().isEmpty());
    EXPECT_TRUE(c->filter().isEmpty());
    EXPECT_EQ(c->recordCount(), 5);
    EXPECT_EQ(c->absolutePosition(), 1);
    EXPECT_EQ(ids(*c).join(u' '), QStringLiteral("1 2 3 4 5"));
    // The clone sorts and filters by itself; the original does not move.
    c->setFilter(QStringLiteral("id <= 2"));
    c->setSort(QStringLiteral("code"));
    c->setAbsolutePosition(2);
    EXPECT_EQ(c->value(0).toInt(), 1);
    EXPECT_EQ(rs->absolutePosition(), 3);
    EXPECT_EQ(rs->value(0).toInt(), 3);
    EXPECT_EQ(rs->recordCount(), 4);
    // Both sides name id 2, first in the clone's view and last in the original's, so the two share
    // one storage numbering.
    EXPECT_EQ(c->bookmarkAt(0), rs->bookmarkAt(3));
    // Rows added through the original are seen by the clone; the clone cannot add any.
    EXPECT_THROW(c->addRow({6, "x", Decimal(), 0.0, Variant()}), Exception);
    rs->addRow({6, "c0", Decimal(600, 2), 6.0, Variant()});
    c->setFilter(QString());
    EXPECT_EQ(c->recordCount(), 6);
    // Id 6 passes the original's filter id > 1, so that view grows from 4 rows to 5.
    EXPECT_EQ(rs->recordCount(), 5);
    // A clone of a clone, and a clone that outlives the original.
    auto cc = c->clone();
    rs.reset();
    c.reset();
    EXPECT_EQ(cc->recordCount(), 6);
    // Index 5 is c0 only in storage order; under c's sort by code it would come first, so cc did
    // not take over that sort.
    EXPECT_EQ(cc->valueAt(5, 1).toString(), QStringLiteral("c0"));
    EXPECT_TRUE(cc->isReadOnly());
}

TEST(RecordsetAddRow, ConvertsValuesToTheFieldTypes)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {
        fieldOf("s", FieldType::String), fieldOf("i", FieldType::Int16), fieldOf("n", FieldType::Numeric, 2),
        fieldOf("b", FieldType::Boolean), fieldOf("d", FieldType::DateTime), fieldOf("f", FieldType::Single)});
    rs->addRow({12, "42", "1.5", "true", "2024-01-02T03:04:05", "0.1"});
    EXPECT_EQ(rs->valueAt(0, 0).type(), Variant::Type::String);
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("12"));
    // An Int16 field hands its values out as Int32 variants; its narrower range is enforced when
    // the row is added.
    EXPECT_EQ(rs->valueAt(0, 1).type(), Variant::Type::Int32);
    EXPECT_EQ(rs->valueAt(0, 1).toInt(), 42);
    EXPECT_EQ(rs->valueAt(0, 2).toString(), QStringLiteral("1.50"));
    EXPECT_EQ(rs->valueAt(0, 3), Variant(true));
    EXPECT_EQ(rs->valueAt(0, 4).toString(), QStringLiteral("2024-01-02 03:04:05"));
    // The value passes through float precision, so it equals 0.1f widened to double, not 0.1.
    EXPECT_EQ(rs->valueAt(0, 5).toDouble(), double(0.1f));
    // A value that does not fit or convert adds nothing.
    EXPECT_THROW(rs->addRow({"a", 40000, 1, true, Variant(), 0.0}), Exception);
    EXPECT_THROW(rs->addRow({"a", 1, "abc", true, Variant(), 0.0}), Exception);
    EXPECT_THROW(rs->addRow({"a", 1}), Exception);
    EXPECT_EQ(rs->recordCount(), 1);
    rs->addRow({Variant(), Variant(), Variant(), Variant(), Variant(), Variant()});
    EXPECT_EQ(rs->recordCount(), 2);
    for (int f = 0; f < 6; ++f)
        EXPECT_TRUE(rs->isNullAt(1, f)) << f;
    EXPECT_EQ(rs->valueAt(0, 0).toString(), QStringLiteral("12"));
}

TEST(RecordsetAddRow, KeepsDecimalsBeyondTheDeclaredScale)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("n", FieldType::Numeric, 2)});
    rs->addRow({Decimal(150, 2)});
    rs->addRow({Decimal(1234, 3)});
    rs->addRow({Decimal(20000, 4)});
    // Equality goes by value, not scale: 1.50 equals 15 at scale 1. The declared scale of 2 does
    // not round 1.234.
    EXPECT_EQ(rs->valueAt(0, 0), Variant(Decimal(15, 1)));
    EXPECT_EQ(rs->valueAt(1, 0), Variant(Decimal(1234, 3)));
    EXPECT_EQ(rs->valueAt(2, 0), Variant(Decimal(2, 0)));
    rs->setSort(QStringLiteral("n DESC"));
    // Each text has three places, enough for 1.234, though the values came in with two, three and
    // four.
    EXPECT_EQ(column(*rs, "n"), list({"2.000", "1.500", "1.234"}));
}

} // namespace
