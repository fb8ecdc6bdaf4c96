// Field definitions of the ADO dataset, field values and display texts.
#include "DataFixtures.h"

#include "platform/core/base/Exception.h"
#include "platform/data/DisplayFormat.h"
#include "platform/data/TADODataSet.h"
#include "platform/data/TDataSource.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// Three parallel arrays are tied by index: types[i] feeds column f<i>, expected[i] is what the
// dataset must make of it. A column added to one must be added to the others and to the literal
// 9s. The mapping is checked twice, on the field definition and on the field object.
TEST(FieldDefs, MapRecordsetTypesScalesAndHiddenColumns)
{
    std::vector<FieldInfo> info(9);
    const std::pair<FieldType, int> types[] = {
        {FieldType::Decimal, 6}, {FieldType::Numeric, 4}, {FieldType::Currency, 4}, {FieldType::Int32, 0}, {FieldType::Int16, 0}, {FieldType::Int64, 0}, {FieldType::String, 0}, {FieldType::Double, 0}, {FieldType::DateTime, 0}};
    for (int i = 0; i < 9; ++i) {
        info[i].name = QStringLiteral("f%1").arg(i);
        info[i].type = types[i].first;
        info[i].numericScale = types[i].second;
        // Only f0 to f2 have a scale, so they alone get precision 18; the lookup of F0 below
        // relies on it.
        info[i].precision = types[i].second ? 18 : 0;
    }
    // A hidden column still counts among the nine definitions and keeps its index; only its
    // hiddenCol flag differs.
    info[3].hidden = true;
    TADODataSet ds;
    // Built from field definitions alone, the recordset has no rows. The dataset must still become
    // active, which is why active() and isEmpty() both hold.
    ds.setRecordset(std::make_shared<Recordset>(info));
    ASSERT_TRUE(ds.active());
    const TFieldType expected[] = {TFieldType::ftBCD, TFieldType::ftFMTBcd, TFieldType::ftCurrency,
                                   TFieldType::ftInteger, TFieldType::ftSmallint, TFieldType::ftLargeint,
                                   TFieldType::ftWideString, TFieldType::ftFloat, TFieldType::ftDateTime};
    ASSERT_EQ(ds.fieldDefs().size(), 9u);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ds.fieldDefs()[i].dataType, expected[i]);
        EXPECT_EQ(ds.field(i)->dataType(), expected[i]);
        EXPECT_EQ(ds.fieldDefs()[i].hiddenCol, i == 3);
        EXPECT_EQ(ds.fieldDefs()[i].numericScale, types[i].second);
    }
    // "F0" finds the column named f0, so the lookup ignores case; an unknown name gives null
    // instead of throwing.
    EXPECT_EQ(ds.findFieldDef(u"F0")->precision, 18);
    EXPECT_EQ(ds.findFieldDef(u"nope"), nullptr);
    EXPECT_TRUE(ds.isEmpty());
    EXPECT_TRUE(ds.field(0)->isNumeric());
    EXPECT_FALSE(ds.field(6)->isNumeric());
}

TEST(Fields, ValuesLabelsAndConversions)
{
    TADODataSet ds;
    ds.setRecordset(makeVouchers());
    // No cursor move comes first: setting the recordset leaves the dataset on record 1, whose
    // amount is 150.00 and id 1.
    TField* amount = ds.fieldByName(u"amount");
    EXPECT_EQ(amount->displayLabel(), "amount");
    amount->setDisplayLabel(QStringLiteral("金额"));
    EXPECT_EQ(amount->displayLabel(), QStringLiteral("金额"));
    EXPECT_EQ(amount->asString(), "150.00");
    EXPECT_EQ(ds.fieldByName(u"id")->asInteger(), 1);
    // Record 4 has a null rate. It reads as integer 0, so isNull() is what tells it from a real
    // zero.
    ds.setRecNo(4);
    EXPECT_TRUE(ds.fieldByName(u"rate")->isNull());
    EXPECT_EQ(ds.fieldByName(u"rate")->asInteger(), 0);
    EXPECT_EQ(ds.fieldByName(u"rate")->displayText(), "");
    EXPECT_EQ(ds.fieldByName(u"d_make")->asString(), "2024-03-04");
}

TEST(Fields, DisplayTextAppliesTheFormat)
{
    TADODataSet ds;
    ds.setRecordset(makeVouchers());
    TField* amount = ds.fieldByName(u"amount");
    TField* date = ds.fieldByName(u"d_make");
    TField* id = ds.fieldByName(u"id");
    amount->setDisplayFormat("#,##0.00");
    // The format also applies to an integer field: id 3 gains two decimals and shows as 3.00.
    id->setDisplayFormat("#,##0.00");
    date->setDisplayFormat("yyyy-mm-dd");
    ds.setRecNo(3);
    EXPECT_EQ(amount->displayText(), "999.99");
    EXPECT_EQ(id->displayText(), "3.00");
    EXPECT_EQ(date->displayText(), "2024-03-03");
    ds.setRecNo(2);
    EXPECT_EQ(amount->displayText(), "-2.50");
    // Single m and d are not padded, and characters that are no format letters pass through, so
    // 2024-03-02 becomes 2024年3月2日.
    date->setDisplayFormat("yyyy年m月d日");
    EXPECT_EQ(date->displayText(), QStringLiteral("2024年3月2日"));
    amount->setDisplayFormat("");
    EXPECT_EQ(amount->displayText(), "-2.50");
}

// The value is an unscaled integer and its scale: Decimal(123456789, 2) is 1234567.89. Both texts
// are UTF-8.
struct FormatCase {
    const char* format;
    Decimal value;
    const char* expected;
};

TEST(DisplayFormat, NumberFormats)
{
    // A 0 forces a digit and a # allows one: 1.5 gives 1.50 under 0.00#, while 0.5 gives .5 under
    // #.##. Semicolons part the positive, negative and zero sections. A negative section brings
    // its own marking, so -5 becomes (5.00); left empty, the first section is used with a minus
    // sign.
    const FormatCase cases[] = {
        {"#,##0.00", Decimal(123456789, 2), "1,234,567.89"},
        {"#,##0.00", Decimal(1234567891, 3), "1,234,567.89"},
        {"#,##0.00", Decimal(1234567895, 3), "1,234,567.90"}, // half away from zero
        {"#,##0.00", Decimal(-1234567895, 3), "-1,234,567.90"},
        {"#,##0.00", Decimal(0, 0), "0.00"},
        {"#,##0.00", Decimal(-1, 3), "0.00"}, // rounds to zero: no sign
        {"#,##0", Decimal(999, 0), "999"},
        {"#,##0", Decimal(1000, 0), "1,000"},
        {"#,##0", Decimal(-1000000, 0), "-1,000,000"},
        {"0.###", Decimal(15, 1), "1.5"},
        {"0.###", Decimal(12345, 4), "1.235"},
        {"0.00#", Decimal(15, 1), "1.50"},
        {"#.##", Decimal(5, 1), ".5"},
        {"000", Decimal(7, 0), "007"},
        {"0.00;(0.00)", Decimal(-5, 0), "(5.00)"},
        {"0.00;(0.00);-", Decimal(0, 2), "-"},
        {"0.00;;zero", Decimal(-5, 0), "-5.00"},
        {"¥#,##0.00", Decimal(123450, 2), "¥1,234.50"},
        {"#,##0.00 元", Decimal(5, 0), "5.00 元"},
        {"\"USD \"0.0", Decimal(25, 1), "USD 2.5"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatDecimal(c.value, QString::fromUtf8(c.format)), QString::fromUtf8(c.expected));
    }
}

TEST(DisplayFormat, DoublesRoundOnTheirDecimalForm)
{
    EXPECT_EQ(formatDouble(0.125, "0.00"), "0.13");
    // The double nearest to 1.005 lies slightly below it, so rounding the binary value would give
    // 1.00. Expecting 1.01 fixes that the shortest decimal form is what gets rounded.
    EXPECT_EQ(formatDouble(1.005, "0.00"), "1.01");
    EXPECT_EQ(formatDouble(-1234.5, "#,##0.00"), "-1,234.50");
    // 1e20 is beyond a 64-bit integer (about 9.2e18), so the digits cannot pass through one.
    EXPECT_EQ(formatDouble(1e20, "#,##0"), "100,000,000,000,000,000,000");
}

TEST(DisplayFormat, DateFormats)
{
    // The second argument is milliseconds since midnight: 09:07:03.045 is 32,823,045.
    const DateTime dt(QDate(2024, 1, 5), ((9 * 60 + 7) * 60 + 3) * 1000 + 45);
    EXPECT_EQ(formatDateTime(dt, "yyyy-mm-dd"), "2024-01-05");
    EXPECT_EQ(formatDateTime(dt, "yy/m/d"), "24/1/5");
    // mm is the month after yyyy but the minutes after hh; nn below is the minutes.
    EXPECT_EQ(formatDateTime(dt, "yyyy-mm-dd hh:mm:ss"), "2024-01-05 09:07:03");
    EXPECT_EQ(formatDateTime(dt, "hh:nn:ss.zzz"), "09:07:03.045");
    EXPECT_EQ(formatDateTime(dt, "yyyymmdd"), "20240105");
    EXPECT_EQ(formatDateTime(dt, "'day' d"), "day 5");
}

TEST(DataSource, ForwardsAndTellsOfRebinding)
{
    TADODataSet a;
    auto b = std::make_unique<TADODataSet>();
    a.setRecordset(makeVouchers());
    b->setRecordset(makeVouchers());
    TDataSource src;
    int data = 0;
    int state = 0;
    QObject::connect(&src, &TDataSource::dataChanged, [&] { ++data; });
    QObject::connect(&src, &TDataSource::stateChanged, [&] { ++state; });
    // Binding raises stateChanged but not dataChanged, and binding the same dataset again raises
    // nothing. The data count of 2 further down also shows that closing, rebinding and reopening
    // raised no dataChanged.
    src.setDataSet(&a);
    EXPECT_EQ(state, 1);
    src.setDataSet(&a);
    EXPECT_EQ(state, 1);
    a.next();
    EXPECT_EQ(data, 1);
    a.close();
    EXPECT_EQ(state, 2);
    src.setDataSet(b.get());
    EXPECT_EQ(state, 3);
    a.open();
    EXPECT_EQ(state, 3); // no longer bound
    b->next();
    EXPECT_EQ(data, 2);
    // Destroying the bound dataset must clear the source's pointer and count as a state change;
    // otherwise dataSet() would dangle.
    b.reset();
    EXPECT_EQ(src.dataSet(), nullptr);
    EXPECT_EQ(state, 4);
}

TEST(ADODataSet, CursorSortAndFilterAreTheRecordsets)
{
    TADODataSet ds;
    RecordsetPtr rs = makeVouchers();
    int changes = 0;
    QObject::connect(&ds, &TDataSet::dataChanged, [&] { ++changes; });
    ds.setRecordset(rs);
    EXPECT_EQ(ds.recordset(), rs);
    EXPECT_EQ(ds.recordCount(), 5);
    ds.setRecNo(4);
    EXPECT_EQ(rs->absolutePosition(), 4);
    // Moved behind the dataset's back, the recordset still decides the current record: the dataset
    // keeps no position of its own.
    rs->setAbsolutePosition(2);
    EXPECT_EQ(ds.recNo(), 2);
    EXPECT_EQ(ds.fieldByName(u"id")->asInteger(), 2);

    // Counting restarts because the calls above may have raised dataChanged too.
    changes = 0;
    ds.setSort("amount DESC");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ds.sort(), rs->sort());
    ds.first();
    EXPECT_EQ(ds.fieldByName(u"id")->asInteger(), 3);
    // The failed sort must leave the earlier one in force; the filtered order below depends on it.
    EXPECT_THROW(ds.setSort("nope ASC"), Exception);

    changes = 0;
    ds.setFilter("code = 'A01'");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ds.filter(), rs->filter());
    EXPECT_EQ(ds.recordCount(), 2);
    ds.first();
    EXPECT_EQ(ds.fieldByName(u"id")->asInteger(), 1); // still sorted: 150.00 before 1.00
    ds.setRecNo(3); // out of range: ignored
    EXPECT_EQ(ds.recNo(), 1);
    ds.setFilter("");
    EXPECT_EQ(ds.recordCount(), 5);

    // Without a recordset, even a sort on a field name that was valid before throws.
    ds.setRecordset(nullptr);
    EXPECT_FALSE(ds.active());
    EXPECT_THROW(ds.setSort("id"), Exception);
    EXPECT_THROW(ds.open(), Exception);
}

} // namespace
