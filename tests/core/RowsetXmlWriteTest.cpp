/*
 * Writes recordsets as rowset XML and checks the output by reading it back, by parsing it with
 * pugixml, and by comparing bytes. The round trip tests go through Recordset::toXml and fromXml;
 * the others drive RowsetXmlWriter directly on a QBuffer. The writer takes a row as variants, as
 * texts, or value by value between beginRow and endRow. A document is complete once finish() has
 * run or the writer has gone out of scope, so tests read the bytes only after one of the two.
 */
#include "RecordsetFixture.h"

#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RowsetXmlWriter.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <limits>

using namespace kx;
using namespace kx::test;

namespace {

// The order must match fullRow(), which supplies one value for each of these fields by position.
// Tests and the lines below also use positions: 0 is s, 4 is i4, 12 is num and 16 is dt.
std::vector<FieldInfo> everyType()
{
    std::vector<FieldInfo> f = {
        fieldOf("s", FieldType::String),
        fieldOf("b", FieldType::Boolean),
        fieldOf("i1", FieldType::Int8),
        fieldOf("i2", FieldType::Int16),
        fieldOf("i4", FieldType::Int32),
        fieldOf("i8", FieldType::Int64),
        fieldOf("u1", FieldType::UInt8),
        fieldOf("u2", FieldType::UInt16),
        fieldOf("u4", FieldType::UInt32),
        fieldOf("u8", FieldType::UInt64),
        fieldOf("r4", FieldType::Single),
        fieldOf("r8", FieldType::Double),
        fieldOf("num", FieldType::Numeric, 2),
        fieldOf("dec", FieldType::Decimal, 6),
        fieldOf("cur", FieldType::Currency, 4),
        fieldOf("d", FieldType::Date),
        fieldOf("dt", FieldType::DateTime),
        fieldOf("tz", FieldType::DateTimeTz),
        fieldOf("凭证摘要", FieldType::String),
        fieldOf("with space", FieldType::String),
    };
    f[0].definedSize = 40;
    f[12].precision = 18;
    f[12].definedSize = 19;
    // One field is hidden and not nullable, so that both flags are seen to survive in their less
    // common state.
    f[4].hidden = true;
    f[4].nullable = false;
    return f;
}

VariantArray fullRow()
{
    // Values sit at the limits of their types where these matter. The first text mixes markup
    // characters with tab, line feed and carriage return; an XML parser turns those three into
    // spaces in an attribute unless they are written as character references. The three decimals
    // are -123456789012345.67, 123456789012.345678 and -9.9999. The time 86399999 is the last
    // millisecond of a day.
    return {"a&b<c>\"d\" 'e'\ttab\nline\rcr", true, -128, 32767, std::numeric_limits<std::int32_t>::min(),
            std::numeric_limits<std::int64_t>::max(), 255, 65535, std::int64_t(4294967295LL),
            std::numeric_limits<std::int64_t>::max(), 0.1, 1.0 / 3.0, Decimal(-12345678901234567, 2),
            Decimal(123456789012345678, 6), Decimal(-99999, 4), DateTime(QDate(2024, 2, 29)),
            DateTime(QDate(1999, 12, 31), 86399999), DateTime(QDate(2024, 1, 1), 3600000),
            "银行存款——人民币", "x"};
}

TEST(RowsetXmlRoundTrip, KeepsEveryTypeExactlyWithNullsAndSchema)
{
    const std::vector<FieldInfo> fields = everyType();
    auto rs = std::make_shared<Recordset>(fields);
    rs->addRow(fullRow());
    // Default variants are Null, which gives a row of Nulls as wide as the schema. It puts a Null
    // into the field marked not nullable as well, and that Null has to come back too.
    VariantArray nulls(fields.size());
    rs->addRow(nulls);
    VariantArray some = fullRow();
    some[0] = ""; // empty text is not Null
    // Has no decimals of its own, so it must come back in the scale of the field, as 5.00.
    some[12] = Decimal(5, 0);
    rs->addRow(some);

    const QByteArray xml = rs->toXml();
    // The view only points into xml, so the byte array has to stay alive and unchanged during the
    // call.
    auto back = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    ASSERT_EQ(back->fieldCount(), rs->fieldCount());
    for (int c = 0; c < rs->fieldCount(); ++c) {
        const FieldInfo& a = rs->field(c);
        const FieldInfo& b = back->field(c);
        EXPECT_EQ(b.name, a.name) << c;
        EXPECT_EQ(b.type, a.type) << a.name.toStdString();
        EXPECT_EQ(b.definedSize, a.definedSize) << a.name.toStdString();
        EXPECT_EQ(b.precision, a.precision) << a.name.toStdString();
        EXPECT_EQ(b.numericScale, a.numericScale) << a.name.toStdString();
        EXPECT_EQ(b.hidden, a.hidden) << a.name.toStdString();
        EXPECT_EQ(b.nullable, a.nullable) << a.name.toStdString();
    }
    ASSERT_EQ(back->recordCount(), 3);
    for (int p = 0; p < 3; ++p)
        for (int c = 0; c < rs->fieldCount(); ++c) {
            // Null state, value and text are checked separately; the text adds the displayed form,
            // such as the decimals of 5.00.
            EXPECT_EQ(back->isNullAt(p, c), rs->isNullAt(p, c)) << p << "/" << c;
            EXPECT_EQ(back->valueAt(p, c), rs->valueAt(p, c)) << p << "/" << rs->field(c).name.toStdString() << ": "
                                                              << back->valueAt(p, c).toString().toStdString();
            EXPECT_EQ(back->valueAt(p, c).toString(), rs->valueAt(p, c).toString()) << p << "/" << c;
        }
    EXPECT_EQ(back->valueAt(0, 12).toString(), QStringLiteral("-123456789012345.67"));
    EXPECT_EQ(back->valueAt(2, 12).toString(), QStringLiteral("5.00"));
    EXPECT_EQ(back->valueAt(0, 0).toString(), QStringLiteral("a&b<c>\"d\" 'e'\ttab\nline\rcr"));
    // Checked as a number because the text of a time shows whole seconds and would hide a lost
    // .999.
    EXPECT_EQ(back->valueAt(0, 16).toDateTime().msecsOfDay(), 86399999);
}

TEST(RowsetXmlRoundTrip, ADateFieldKeepsATimeOfDayItWasGiven)
{
    auto rs = std::make_shared<Recordset>(std::vector<FieldInfo> {fieldOf("d", FieldType::Date)});
    rs->addRow({DateTime(QDate(2024, 5, 6))});
    rs->addRow({DateTime(QDate(2024, 5, 6), 3600000)});
    const QByteArray xml = rs->toXml();
    // A value at midnight is written as a bare date. The second row, 3600000 milliseconds into the
    // day, needs its time in the text and returns as 01:00:00.
    EXPECT_TRUE(xml.contains("d='2024-05-06'/>")) << xml.toStdString();
    auto back = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    EXPECT_EQ(column(*back, "d"), list({"2024-05-06", "2024-05-06 01:00:00"}));
}

TEST(RowsetXmlRoundTrip, WritesVisibleRowsInTheCurrentOrder)
{
    auto rs = vouchers({{1, "b", Decimal(1, 0), 0.0, Variant()}, {2, "a", Decimal(2, 0), 0.0, Variant()}, {3, "c", Decimal(3, 0), 0.0, Variant()}});
    rs->setSort(QStringLiteral("code DESC"));
    // Sorting by code downwards gives the ids 3, 1, 2, and the filter then drops 3, which leaves 1
    // and 2 to be written.
    rs->setFilter(QStringLiteral("id <> 3"));
    const QByteArray xml = rs->toXml();
    auto back = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    EXPECT_EQ(ids(*back).join(u' '), QStringLiteral("1 2"));
    EXPECT_EQ(column(*back, "amount"), list({"1.00", "2.00"}));
}

// An independent XML reader sees the same values.
TEST(RowsetXmlWriter, OutputIsWellFormedForAnotherReader)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner block ends the writer's life before the bytes are parsed, and that alone has
        // to complete the document, as finish() is not called here. The field named c2 is there to
        // collide with a generated attribute name.
        RowsetXmlWriter w(buffer, {fieldOf("t", FieldType::String), fieldOf("n", FieldType::Numeric, 2),
                                   fieldOf("with space", FieldType::String), fieldOf("c2", FieldType::String)});
        // Character 1 is not allowed in XML 1.0 in any form, so it is replaced by U+FFFD, whose
        // UTF-8 bytes are EF BF BD.
        w.addRow({"<&>\"' \x01 end", Decimal(1, 0), "s", "named like a generated one"});
        w.addRow({Variant(), Variant(), Variant(), Variant()});
        // Half of a surrogate pair has no valid UTF-8 form, so it must become U+FFFD as well,
        // while the x after it stays.
        const QString lone = QString(QChar(0xD800)) + QStringLiteral("x");
        // Texts are passed by pointer, and a null pointer stands for a Null value.
        w.addRowTexts({&lone, nullptr, nullptr, nullptr});
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(bytes.constData(), std::size_t(bytes.size()));
    ASSERT_TRUE(r) << r.description() << "\n"
                   << bytes.toStdString();
    // The names are matched here as plain text, prefix included, so this part depends on the
    // writer using exactly the prefixes s, rs and z.
    const pugi::xml_node data = doc.child("xml").child("rs:data");
    std::vector<pugi::xml_node> rows;
    for (pugi::xml_node row : data.children("z:row"))
        rows.push_back(row);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_STREQ(rows[0].attribute("t").value(), "<&>\"' \xEF\xBF\xBD end");
    EXPECT_STREQ(rows[0].attribute("n").value(), "1.00");
    // Nulls are written by leaving the attribute out, so a row of Nulls has none.
    EXPECT_FALSE(rows[1].first_attribute());
    EXPECT_STREQ(rows[2].attribute("t").value(), "\xEF\xBF\xBDx");
    // A name that is not an XML name goes into rs:name, under a generated name no field uses.
    const pugi::xml_node schema = doc.child("xml").child("s:Schema").child("s:ElementType");
    const pugi::xml_node spaced = schema.find_child_by_attribute("s:AttributeType", "rs:name", "with space");
    ASSERT_TRUE(spaced);
    // The test does not fix the generated name; it only requires that it differs from the real
    // field c2, then uses it to find the value.
    EXPECT_STRNE(spaced.attribute("name").value(), "c2");
    EXPECT_STREQ(rows[0].attribute(spaced.attribute("name").value()).value(), "s");
    EXPECT_STREQ(rows[0].attribute("c2").value(), "named like a generated one");
}

TEST(RowsetXmlWriter, TextRowsAndVariantRowsAgree)
{
    const std::vector<FieldInfo> fields = {fieldOf("code", FieldType::String), fieldOf("amt", FieldType::Numeric, 2),
                                           fieldOf("day", FieldType::Date)};
    QByteArray a, b;
    {
        QBuffer buf(&a);
        buf.open(QIODevice::WriteOnly);
        RowsetXmlWriter w(buf, fields);
        // The writer brings 1.5 to the scale of the field, giving the same 1.50 that the text row
        // below passes in ready-made.
        w.addRow({"1002&", Decimal(15, 1), DateTime(QDate(2024, 5, 6))});
        w.finish();
    }
    {
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        RowsetXmlWriter w(buf, fields);
        const QString code = QStringLiteral("1002&"), amt = QStringLiteral("1.50"), day = QStringLiteral("2024-05-06");
        // No finish() follows, so the equal bytes also show that leaving the scope ends the
        // document in the same way.
        w.addRowTexts({&code, &amt, &day});
    }
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.contains("<z:row code='1002&amp;' amt='1.50' day='2024-05-06'/>")) << a.toStdString();
}

TEST(RowsetXmlWriter, ARowThatFailsLeavesNothingBehind)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RowsetXmlWriter w(buffer, {fieldOf("s", FieldType::String), fieldOf("n", FieldType::Int32)});
    w.addRow({"first", 1});
    try {
        // The first value of this row is fine and the second fails, so a writer that sent values
        // out one at a time would leave half a row behind.
        w.addRow({"second", "not a number"});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("'n'"))) << e.message().toStdString();
    }
    // Too few values for the two fields is an error too, and the writer must still be usable for
    // the next row.
    EXPECT_THROW(w.addRow({"short"}), Exception);
    w.addRow({"third", 3});
    w.finish();
    auto rs = Recordset::fromXml(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    EXPECT_EQ(column(*rs, "s"), list({"first", "third"}));
    // After finish() the closing tags are written, so a further row has no place and is refused.
    EXPECT_THROW(w.addRow({"late", 4}), Exception);
}

TEST(RowsetXmlWriter, StreamsManyRowsThroughTheDevice)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    RowsetXmlWriter w(buffer, {fieldOf("i", FieldType::Int32), fieldOf("s", FieldType::String)});
    for (int i = 0; i < 20000; ++i) {
        // Values are given by field position between beginRow and endRow. A field that gets no
        // value is Null, so rows whose number divides by 3 have no s, as the check on row 3
        // confirms.
        w.beginRow();
        w.addValueUtf8(0, std::to_string(i));
        if (i % 3) w.addValueUtf8(1, "值" + std::to_string(i));
        w.endRow();
    }
    // Rows reach the device before the end.
    EXPECT_GT(bytes.size(), 100000);
    w.finish();
    auto rs = Recordset::fromXml(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ASSERT_EQ(rs->recordCount(), 20000);
    EXPECT_EQ(rs->valueAt(19999, 0), Variant(19999));
    EXPECT_TRUE(rs->isNullAt(3, 1));
    EXPECT_EQ(rs->valueAt(4, 1).toString(), QStringLiteral("值4"));
    // No row is open and the document is finished, so a lone value has to be refused.
    EXPECT_THROW(w.addValueUtf8(0, "1"), Exception);
}

TEST(RowsetXmlWriter, ReportsADeviceThatRefusesToWrite)
{
    QBuffer closed; // never opened
    // Creation, one row and finish() are wrapped together because the test only demands that the
    // failure surfaces by the end, not at which step.
    auto write = [&] {
        RowsetXmlWriter w(closed, {fieldOf("s", FieldType::String)});
        w.addRow({"x"});
        w.finish();
    };
    EXPECT_THROW(write(), Exception);
}

} // namespace
