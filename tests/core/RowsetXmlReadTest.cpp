/*
 * Reads well-formed rowset texts through Recordset::fromXml and checks the schema, the values and
 * the Nulls that come out. A hand-written voucher text covers the full set of schema attributes,
 * while two small helpers build schemas for the other tests, which vary one thing at a time. A
 * parameterized table pairs each data type with a value and the field type, variant type and text
 * it must become. The last tests cover names, namespaces, attribute order, decimal scales and a
 * very large value.
 */
#include "RecordsetFixture.h"

#include "platform/core/base/Exception.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::test;

namespace {

// The text starts right after the opening parenthesis, without a line break. It carries details
// that no test checks, such as rs:number, rs:maydefer and s:extends, which the reader has to
// accept, along with the white space between elements. The second row leaves out two attributes on
// purpose.
const char* const kVoucherXml = R"(<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'
     xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'
     xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>
<s:Schema id='RowsetSchema'>
  <s:ElementType name='row' content='eltOnly'>
    <s:AttributeType name='kjkm' rs:number='1' rs:nullable='true' rs:maydefer='true' rs:writeunknown='true'>
      <s:datatype dt:type='string' dt:maxLength='40'/>
    </s:AttributeType>
    <s:AttributeType name='bwb' rs:number='2' rs:nullable='true'>
      <s:datatype dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='2' rs:precision='18' rs:fixedlength='true'/>
    </s:AttributeType>
    <s:AttributeType name='l_id' rs:number='3' rs:hidden='true'>
      <s:datatype dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'/>
    </s:AttributeType>
    <s:extends type='rs:rowbase'/>
  </s:ElementType>
</s:Schema>
<rs:data>
  <z:row kjkm='1002' bwb='100.00' l_id='7'/>
  <z:row kjkm='100201'/>
</rs:data>
</xml>
)";

TEST(RowsetXmlRead, ReadsTheSchemaAndTheRows)
{
    auto rs = Recordset::fromXml(kVoucherXml);
    ASSERT_EQ(rs->fieldCount(), 3);
    const FieldInfo& kjkm = rs->field(0);
    EXPECT_EQ(kjkm.name, QStringLiteral("kjkm"));
    EXPECT_EQ(kjkm.type, FieldType::String);
    // Taken from dt:maxLength, which the schema gives for text and numbers alike: 40 here and 19
    // for bwb.
    EXPECT_EQ(kjkm.definedSize, 40);
    EXPECT_TRUE(kjkm.nullable);
    EXPECT_FALSE(kjkm.hidden);
    const FieldInfo& bwb = rs->field(1);
    EXPECT_EQ(bwb.type, FieldType::Numeric);
    EXPECT_EQ(bwb.numericScale, 2);
    EXPECT_EQ(bwb.precision, 18);
    EXPECT_EQ(bwb.definedSize, 19);
    const FieldInfo& lid = rs->field(2);
    EXPECT_EQ(lid.type, FieldType::Int32);
    EXPECT_TRUE(lid.hidden);
    // The l_id declaration has no rs:nullable, and the absence counts as false.
    EXPECT_FALSE(lid.nullable);
    EXPECT_EQ(lid.precision, 10);

    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->value(u"kjkm").toString(), QStringLiteral("1002"));
    // Decimal takes the unscaled digits and the scale, so 10000 with scale 2 is 100.00.
    EXPECT_EQ(rs->value(u"bwb"), Variant(Decimal(10000, 2)));
    EXPECT_EQ(rs->value(u"bwb").toString(), QStringLiteral("100.00"));
    EXPECT_EQ(rs->value(u"l_id"), Variant(7));
    // value() and isNull() work on the current row, which is the first one after reading.
    rs->moveNext();
    EXPECT_EQ(rs->value(u"kjkm").toString(), QStringLiteral("100201"));
    // A missing attribute is Null.
    EXPECT_TRUE(rs->isNull(1));
    // The field is declared as not nullable, yet the missing attribute still reads as Null instead
    // of raising an error.
    EXPECT_TRUE(rs->value(u"l_id").isNull());
}

// Both arguments are inserted as raw markup, so callers must escape special characters in values
// themselves.
std::string schemaWith(const std::string& attributeTypes, const std::string& rows)
{
    return "<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
           " xmlns:rs='urn:schemas-microsoft-com:rowset' xmlns:z='#RowsetSchema'>"
           "<s:Schema id='RowsetSchema'><s:ElementType name='row' content='eltOnly'>"
           + attributeTypes + "<s:extends type='rs:rowbase'/></s:ElementType></s:Schema><rs:data>" + rows
           + "</rs:data></xml>";
}

// The second argument is the attribute text of the datatype element, not a type name, so several
// attributes fit in it. An empty string gives a datatype element without a type, which the type
// table uses.
std::string field(const std::string& name, const std::string& datatype)
{
    return "<s:AttributeType name='" + name + "' rs:nullable='true'><s:datatype " + datatype + "/></s:AttributeType>";
}

// One row of the type table: the declaration and raw value that go in, and the two types and the
// text that must come out.
struct TypeCase {
    const char* datatype;
    FieldType type;
    // Goes between the quotes of an XML attribute as it is, so it has to be escaped already.
    const char* value;
    const char* expectedText;
    // The type of the value in memory, which is often wider than the field type: an Int8 field
    // yields an Int32 value.
    Variant::Type variantType;
};

// Holds no state of its own; it only ties the table to the test below.
class RowsetXmlTypes : public ::testing::TestWithParam<TypeCase> {};

TEST_P(RowsetXmlTypes, ReadsEachTypeIntoItsValue)
{
    const TypeCase& c = GetParam();
    // Builds a text with a single field v and a single row, so position 0 is the field under test.
    auto rs = Recordset::fromXml(schemaWith(field("v", c.datatype), std::string("<z:row v='") + c.value + "'/>"));
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->field(0).type, c.type) << c.datatype;
    EXPECT_EQ(rs->value(0).type(), c.variantType) << c.datatype;
    EXPECT_EQ(rs->value(0).toString(), QString::fromUtf8(c.expectedText)) << c.datatype;
}

// Integers sit at the edges of their ranges where possible. Fields of 8 and 16 bits give Int32
// values, but ui4 gives Int64, since 4294967295 is above 2147483647; ui8 is tried up to the
// largest Int64. Decimals are filled up to their scale, so -0.5 with scale 2 reads as -0.50. Date
// texts leave out the fraction .250 and keep the clock time as written beside +08:00. A number
// without rs:dbtype becomes Numeric, and a field without a type becomes String.
INSTANTIATE_TEST_SUITE_P(Table, RowsetXmlTypes, ::testing::Values(TypeCase {"dt:type='string'", FieldType::String, "&lt;a&amp;b&gt; &apos;&quot;", "<a&b> '\"", Variant::Type::String}, TypeCase {"dt:type='int'", FieldType::Int32, "-2147483648", "-2147483648", Variant::Type::Int32}, TypeCase {"dt:type='i1'", FieldType::Int8, "-128", "-128", Variant::Type::Int32}, TypeCase {"dt:type='i2'", FieldType::Int16, "32767", "32767", Variant::Type::Int32}, TypeCase {"dt:type='i4'", FieldType::Int32, "7", "7", Variant::Type::Int32}, TypeCase {"dt:type='i8'", FieldType::Int64, "-9223372036854775808", "-9223372036854775808", Variant::Type::Int64}, TypeCase {"dt:type='ui1'", FieldType::UInt8, "255", "255", Variant::Type::Int32}, TypeCase {"dt:type='ui2'", FieldType::UInt16, "65535", "65535", Variant::Type::Int32}, TypeCase {"dt:type='ui4'", FieldType::UInt32, "4294967295", "4294967295", Variant::Type::Int64}, TypeCase {"dt:type='ui8'", FieldType::UInt64, "9223372036854775807", "9223372036854775807", Variant::Type::Int64}, TypeCase {"dt:type='number' rs:dbtype='numeric' rs:scale='6'", FieldType::Numeric, "123456789012.345678", "123456789012.345678", Variant::Type::Decimal}, TypeCase {"dt:type='number' rs:dbtype='decimal' rs:scale='2'", FieldType::Decimal, "-0.5", "-0.50", Variant::Type::Decimal}, TypeCase {"dt:type='number' rs:dbtype='currency'", FieldType::Currency, "12.3456", "12.3456", Variant::Type::Decimal}, TypeCase {"dt:type='number'", FieldType::Numeric, "1.25", "1.25", Variant::Type::Decimal}, TypeCase {"dt:type='float'", FieldType::Double, "0.1", "0.1", Variant::Type::Double}, TypeCase {"dt:type='r8'", FieldType::Double, "1.5E+20", "1.5e+20", Variant::Type::Double}, TypeCase {"dt:type='r4'", FieldType::Single, "0.5", "0.5", Variant::Type::Double}, TypeCase {"dt:type='boolean'", FieldType::Boolean, "true", "True", Variant::Type::Bool}, TypeCase {"dt:type='boolean'", FieldType::Boolean, "False", "False", Variant::Type::Bool}, TypeCase {"dt:type='boolean'", FieldType::Boolean, "1", "True", Variant::Type::Bool}, TypeCase {"dt:type='boolean'", FieldType::Boolean, "0", "False", Variant::Type::Bool}, TypeCase {"dt:type='date'", FieldType::Date, "2024-02-29", "2024-02-29", Variant::Type::DateTime}, TypeCase {"dt:type='dateTime'", FieldType::DateTime, "2024-02-29T13:14:15", "2024-02-29 13:14:15", Variant::Type::DateTime}, TypeCase {"dt:type='dateTime'", FieldType::DateTime, "2024-02-29T13:14:15.250", "2024-02-29 13:14:15", Variant::Type::DateTime}, TypeCase {"dt:type='dateTime.tz'", FieldType::DateTimeTz, "2024-02-29T13:14:15+08:00", "2024-02-29 13:14:15", Variant::Type::DateTime}, TypeCase {"", FieldType::String, "no datatype given", "no datatype given", Variant::Type::String}));

TEST(RowsetXmlRead, TakesFieldNamesFromRsNameAndAcceptsChineseNames)
{
    // The row attribute is called c0, while rs:name gives the real field name. XML names cannot
    // hold a space, so '科目 代码' could not be an attribute name itself; '金额' can, and needs no
    // rs:name.
    const std::string xml = schemaWith(
        "<s:AttributeType name='c0' rs:name='科目 代码'><s:datatype dt:type='string'/></s:AttributeType>"
            + field("金额", "dt:type='number' rs:dbtype='numeric' rs:scale='2'"),
        "<z:row c0='银行存款' 金额='1.5'/>");
    auto rs = Recordset::fromXml(xml);
    EXPECT_EQ(rs->field(0).name, QStringLiteral("科目 代码"));
    EXPECT_EQ(rs->field(1).name, QStringLiteral("金额"));
    EXPECT_EQ(rs->value(u"科目 代码").toString(), QStringLiteral("银行存款"));
    EXPECT_EQ(rs->value(u"金额").toString(), QStringLiteral("1.50"));
}

TEST(RowsetXmlRead, AcceptsOtherPrefixesForTheSameNamespaces)
{
    // Prefixes are only local names for the namespace addresses, so a, b, c and r must work like
    // the usual four. The root element is also called root here, not xml.
    const std::string xml =
        "<?xml version='1.0' encoding='UTF-8'?>"
        "<root xmlns:a='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882' xmlns:b='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'"
        " xmlns:c='urn:schemas-microsoft-com:rowset' xmlns:r='#RowsetSchema'>"
        "<a:Schema id='RowsetSchema'><a:ElementType name='row'><a:AttributeType name='x'><a:datatype b:type='i8'/>"
        "</a:AttributeType></a:ElementType></a:Schema><c:data><r:row x='5'/><r:row/></c:data></root>";
    auto rs = Recordset::fromXml(xml);
    ASSERT_EQ(rs->recordCount(), 2);
    // An i8 field yields an Int64 value, so the expected number is cast to compare the same type.
    EXPECT_EQ(rs->valueAt(0, 0), Variant(std::int64_t(5)));
    EXPECT_TRUE(rs->isNullAt(1, 0));
}

TEST(RowsetXmlRead, ReadsAttributesInAnyOrderAndAnEmptyResult)
{
    const std::string fields = field("a", "dt:type='int'") + field("b", "dt:type='string'") + field("c", "dt:type='int'");
    // The second row gives c before a, which must land by name and not by position: a is 4 and c
    // is 6. The last row has no attributes and still counts as a row of Nulls.
    auto rs = Recordset::fromXml(schemaWith(fields, "<z:row a='1' b='x' c='3'/><z:row c='6' a='4'/><z:row b='z'/><z:row/>"));
    ASSERT_EQ(rs->recordCount(), 4);
    EXPECT_EQ(column(*rs, "a"), list({"1", "4", "<null>", "<null>"}));
    EXPECT_EQ(column(*rs, "b"), list({"x", "<null>", "z", "<null>"}));
    EXPECT_EQ(column(*rs, "c"), list({"3", "6", "<null>", "<null>"}));
    auto empty = Recordset::fromXml(schemaWith(fields, ""));
    EXPECT_EQ(empty->recordCount(), 0);
    EXPECT_EQ(empty->fieldCount(), 3);
    // With no rows the cursor is before the first and after the last at once.
    EXPECT_TRUE(empty->bof() && empty->eof());
}

TEST(RowsetXmlRead, WidensTheScaleRatherThanRoundAwayDigits)
{
    // The scale 2 is too small for 2.125, so the whole column moves to three decimals and 1.5
    // reads as 1.500. The zeros in 3.000000 carry no value and do not widen it to six.
    auto rs = Recordset::fromXml(schemaWith(field("n", "dt:type='number' rs:dbtype='numeric' rs:scale='2'"),
                                            "<z:row n='1.5'/><z:row n='2.125'/><z:row n='3.000000'/>"));
    EXPECT_EQ(column(*rs, "n"), list({"1.500", "2.125", "3.000"}));
    // The field keeps the scale its schema declared, so it can be smaller than the scale of the
    // values.
    EXPECT_EQ(rs->field(0).numericScale, 2);
}

TEST(RowsetXmlRead, ReadsAHugeAttributeWhole)
{
    // 64 MB in one value, spanning many of the pieces the reader feeds to the parser.
    const std::size_t size = std::size_t(64) << 20;
    // The value has 67108864 characters, exactly 64 MB, and has to be accepted whole. The short
    // row after it shows that reading goes on correctly past the large one.
    std::string rows = "<z:row big='";
    rows.append(size, 'x');
    rows += "'/><z:row big='tail'/>";
    auto rs = Recordset::fromXml(schemaWith(field("big", "dt:type='string'"), rows));
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->valueAt(0, 0).toString().size(), qsizetype(size));
    EXPECT_EQ(rs->valueAt(1, 0).toString(), QStringLiteral("tail"));
}

} // namespace
