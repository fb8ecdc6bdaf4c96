/*
 * Checks how TpsADOData::GetFieldValue reads one field of a recordset's current record, by
 * position or by name. The tests start from the same two records, rebuilt by vouchers() for each
 * test, and move the cursor themselves before reading. Together they cover scale, nulls, composite
 * identifiers and the errors raised.
 */
#include "packages/kxmoLib/TpsADOData.h"
#include "platform/core/values/Decimal.h"
#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Goes through the XML, as results from the back office do.
RecordsetPtr vouchers()
{
    FieldInfo amount {QStringLiteral("bwb"), FieldType::Numeric};
    amount.precision = 18;
    amount.numericScale = 2;
    FieldInfo rate {QStringLiteral("hl"), FieldType::Numeric};
    rate.precision = 18;
    rate.numericScale = 6;
    Recordset rs({{QStringLiteral("kjkm"), FieldType::String, 40}, amount, rate, {QStringLiteral("l_id"), FieldType::Int32}});
    // Decimal takes the digits and the scale apart: 1010 with scale 2 is 10.10, and 7123456 with
    // scale 6 is 7.123456.
    rs.addRow({Variant("6001"), Variant(Decimal(1010, 2)), Variant(Decimal(7123456, 6)), Variant(std::int32_t(3))});
    rs.addRow({Variant("1002"), Variant(), Variant(Decimal(1000000, 6)), Variant(std::int32_t(4))});
    return Recordset::fromXml(rs.toXml().toStdString());
}

TEST(TpsADODataTest, ExactNumbersKeepTheirScale)
{
    RecordsetPtr rs = vouchers();
    ASSERT_NE(rs, nullptr);
    const Variant amount = TpsADOData::GetFieldValue(*rs, 1);
    ASSERT_EQ(amount.type(), Variant::Type::Decimal);
    EXPECT_EQ(amount.toDecimal().unscaled(), 1010);
    EXPECT_EQ(amount.toDecimal().scale(), 2);
    EXPECT_EQ(amount.toString(), QStringLiteral("10.10"));
    // The field was defined as "hl", so this passes only if names match without regard to case.
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, QStringLiteral("HL")).toString(), QStringLiteral("7.123456"));
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, QStringLiteral("kjkm")), Variant("6001"));
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, u"KJKM"), Variant("6001"));
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, QStringLiteral("l_id")), Variant(std::int32_t(3)));
}

TEST(TpsADODataTest, FollowsTheCursorAndGivesNullForNull)
{
    RecordsetPtr rs = vouchers();
    rs->moveNext();
    EXPECT_TRUE(TpsADOData::GetFieldValue(*rs, QStringLiteral("bwb")).isNull());
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, 0), Variant("1002"));
    EXPECT_EQ(TpsADOData::GetFieldValue(*rs, 2).toString(), QStringLiteral("1.000000"));
}

TEST(TpsADODataTest, ValueLocatesTheSameRecordAsNodeId)
{
    RecordsetPtr rs = vouchers();
    rs->moveNext();
    // Neither field is used alone: the pair identifies the record, here ("1002", 4) against
    // ("6001", 3).
    const Variant id(VariantArray {TpsADOData::GetFieldValue(*rs, "kjkm"), TpsADOData::GetFieldValue(*rs, "l_id")});
    rs->moveFirst();
    const Variant other(VariantArray {TpsADOData::GetFieldValue(*rs, "kjkm"), TpsADOData::GetFieldValue(*rs, "l_id")});
    EXPECT_NE(id, other);
    rs->moveNext();
    // The array is built afresh, so equality must rest on the elements and not on a shared object.
    EXPECT_EQ(id, Variant(VariantArray {TpsADOData::GetFieldValue(*rs, "kjkm"), TpsADOData::GetFieldValue(*rs, "l_id")}));
}

TEST(TpsADODataTest, RaisesForUnknownFieldOrNoCurrentRecord)
{
    RecordsetPtr rs = vouchers();
    // Four fields give the positions 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(TpsADOData::GetFieldValue(*rs, 4), Exception);
    EXPECT_THROW(TpsADOData::GetFieldValue(*rs, -1), Exception);
    try {
        TpsADOData::GetFieldValue(*rs, QStringLiteral("nosuch"));
        FAIL() << "an unknown field must raise";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("nosuch"))) << e.message().toStdString();
    }
    // Stepping on from the last record leaves none current. Position 0 exists, so the error below
    // can come only from the cursor.
    rs->moveLast();
    rs->moveNext();
    ASSERT_TRUE(rs->eof());
    EXPECT_THROW(TpsADOData::GetFieldValue(*rs, 0), Exception);
}

} // namespace
