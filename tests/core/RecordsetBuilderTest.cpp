// The rows road (RecordsetBuilder) against the text road (rowset XML written, then read).
#include "platform/core/base/Exception.h"
#include "platform/core/recordset/RecordsetBuilder.h"
#include "platform/core/recordset/RowsetXmlSink.h"

#include <QBuffer>
#include <gtest/gtest.h>

#include <optional>

using namespace kx;

namespace {

FieldInfo field(const QString& name, FieldType type, int size = 0, int precision = 0, int scale = 0)
{
    FieldInfo f;
    f.name = name;
    f.type = type;
    f.definedSize = size;
    f.precision = precision;
    f.numericScale = scale;
    return f;
}

// Every field kind, names the XML cannot carry, sizes and flags that the schema writes or not.
std::vector<FieldInfo> everyKind()
{
    // The order matters: everyKindRows() lists its texts by position, and tests address columns by
    // number, such as 12 for amount, 18 for the name with blanks and 19 for the empty name.
    std::vector<FieldInfo> f = {
        field("text", FieldType::String, 40),
        field("flag", FieldType::Boolean),
        field("i1", FieldType::Int8),
        field("i2", FieldType::Int16),
        field("i4", FieldType::Int32, 4, 10),
        field("i8", FieldType::Int64),
        field("u1", FieldType::UInt8),
        field("u2", FieldType::UInt16),
        field("u4", FieldType::UInt32),
        field("u8", FieldType::UInt64),
        field("r4", FieldType::Single),
        field("r8", FieldType::Double, 0, 0, 3), // a scale that only exact numbers keep
        field("amount", FieldType::Numeric, 19, 19, 2),
        field("dec", FieldType::Decimal, 0, 18, 4),
        field("cash", FieldType::Currency), // scale 0: four places, as the format has it
        field("day", FieldType::Date, 16),
        field("at", FieldType::DateTime),
        field("tz", FieldType::DateTimeTz),
        field(QStringLiteral("金额 (元)"), FieldType::String), // no XML name
        field(QString(), FieldType::String, -5, -1), // neither name nor sizes
    };
    // One hidden column and one that is not nullable, so that expectSame() has both attributes to
    // compare.
    f[1].hidden = true;
    f[4].nullable = false;
    return f;
}

using Row = std::vector<std::optional<QString>>;

// A null pointer becomes a null value and "" an empty text. The two must stay apart, as both roads
// have to keep the difference.
Row row(std::initializer_list<const char*> texts)
{
    Row r;
    for (const char* t : texts)
        r.push_back(t ? std::optional<QString>(QString::fromUtf8(t)) : std::nullopt);
    return r;
}

// Each row has 20 texts in the column order of everyKind(). Rows 0 to 3 cover the ends of the
// integer ranges, nulls and different spellings of one kind; the rows after them carry the
// difficult texts. Tests look up some rows by number, so new ones belong at the end.
std::vector<Row> everyKindRows()
{
    std::vector<Row> rows = {
        row({"plain", "true", "-128", "32767", "-5", "9223372036854775807", "255", "65535", "4294967295", "42",
             "1.5", "-2.25e10", "12.5", "1.2345", "7.5", "2024-01-02", "2024-01-02T03:04:05", "2024-01-02T03:04:05Z",
             "中文", ""}),
        row({"", "False", nullptr, "0", "0", nullptr, "0", nullptr, "0", nullptr, nullptr, "0", "0", nullptr,
             "0", nullptr, "1900-01-01T00:00:00", nullptr, nullptr, nullptr}),
        row({nullptr, "1", "127", "-32768", "2147483647", "-9223372036854775808", nullptr, "1", nullptr, "7",
             "-0", "1e-300", "-0.01", "99999999999999.9999", nullptr, "2999-12-31", nullptr, nullptr, "x", "y"}),
        // More decimals than the field declares widen the column's scale from here on.
        row({"a&b<c>\"'", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9.25", "10", "1.234", "0.0001", "3.14159",
             "2024-02-29", "2024-02-29T23:59:59", "2024-02-29 23:59:59.5", "é", nullptr}),
    };
    // Texts the XML carries only as references or not at all.
    const QString hard[] = {
        QStringLiteral("tab\tline\nreturn\r\nend"),
        QStringLiteral("control") + QChar(1) + QChar(0x1F) + QStringLiteral("x"),
        QStringLiteral("lone ") + QChar(0xD800) + QStringLiteral(" and ") + QChar(0xDC00),
        QStringLiteral("pair 😀 ") + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xFFFD),
        QStringLiteral("  blanks kept  "),
    };
    for (const QString& text : hard) {
        // All the other columns stay null, so a difference can only come from the text itself.
        Row r(everyKind().size());
        r[0] = text;
        // Column 18 has no valid XML name, so the same text also passes through a column that
        // needs a substitute name.
        r[18] = text;
        rows.push_back(r);
    }
    return rows;
}

// Drives either sink through the same calls, begin, rows and end, so that a difference in the
// results cannot come from the producer.
template<typename Sink>
void produce(Sink& sink, const std::vector<FieldInfo>& fields, const std::vector<Row>& rows)
{
    sink.begin(fields);
    // Holds pointers into the caller's rows, with a null pointer for a null value. The vector is
    // reused, so its pointers are good only until the next row.
    std::vector<const QString*> values;
    for (const Row& r : rows) {
        values.clear();
        // Must be a reference: the address taken below has to point into the row, not into a loop
        // copy.
        for (const std::optional<QString>& v : r)
            values.push_back(v ? &*v : nullptr);
        sink.addRowTexts(values);
    }
    sink.end();
}

// The text road: the rowset XML the back office writes, read as XmlToRecordSet reads it.
RecordsetPtr byText(const std::vector<FieldInfo>& fields, const std::vector<Row>& rows)
{
    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    RowsetXmlSink sink(buffer);
    produce(sink, fields, rows);
    // Only the reading is guarded. A refusal becomes nullptr, the same answer take() gives, while
    // a failure in writing escapes and fails the test.
    try {
        return Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    } catch (const Exception&) {
        return nullptr;
    }
}

RecordsetPtr byRows(const std::vector<FieldInfo>& fields, const std::vector<Row>& rows)
{
    RecordsetBuilder builder;
    produce(builder, fields, rows);
    return builder.take();
}

void expectSame(const Recordset& text, const Recordset& rows)
{
    // Has to stop here on a mismatch, since the loop uses the column count of one side to index
    // both. The row count below is checked for the same reason.
    ASSERT_EQ(text.fieldCount(), rows.fieldCount());
    for (int c = 0; c < text.fieldCount(); ++c) {
        const FieldInfo &a = text.field(c), &b = rows.field(c);
        EXPECT_EQ(a.name, b.name) << c;
        EXPECT_EQ(a.type, b.type) << c;
        EXPECT_EQ(a.definedSize, b.definedSize) << c;
        EXPECT_EQ(a.precision, b.precision) << c;
        EXPECT_EQ(a.numericScale, b.numericScale) << c;
        EXPECT_EQ(a.hidden, b.hidden) << c;
        EXPECT_EQ(a.nullable, b.nullable) << c;
    }
    ASSERT_EQ(text.recordCount(), rows.recordCount());
    for (int p = 0; p < text.recordCount(); ++p)
        for (int c = 0; c < text.fieldCount(); ++c) {
            // Types are compared as well as values, so that a number of another kind does not pass
            // for the same one.
            const Variant a = text.valueAt(p, c), b = rows.valueAt(p, c);
            EXPECT_EQ(a.type(), b.type()) << p << "/" << c;
            EXPECT_EQ(a, b) << p << "/" << c;
            // The written form shows a decimal's scale, which equality ignores.
            EXPECT_EQ(a.toString(), b.toString()) << p << "/" << c;
        }
}

// Both roads give a recordset, and the same one.
void expectBothRoadsSame(const std::vector<FieldInfo>& fields, const std::vector<Row>& rows)
{
    const RecordsetPtr text = byText(fields, rows);
    const RecordsetPtr built = byRows(fields, rows);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(built, nullptr);
    expectSame(*text, *built);
}

TEST(RecordsetBuilderTest, EveryFieldKindComesOutAsTheTextRoadGivesIt)
{
    const RecordsetPtr text = byText(everyKind(), everyKindRows());
    const RecordsetPtr rows = byRows(everyKind(), everyKindRows());
    ASSERT_NE(text, nullptr);
    ASSERT_NE(rows, nullptr);
    expectSame(*text, *rows);
    // The fixture reaches what it means to: a generated name, a widened scale, a replaced
    // control character.
    EXPECT_EQ(rows->field(19).name, QStringLiteral("c19"));
    // The column declares two decimals, so a third one shows that the scale was widened and the
    // digit not rounded away.
    EXPECT_EQ(rows->valueAt(3, 12).toString(), QStringLiteral("1.234"));
    // Row 5 is the second difficult text. Its two control characters, 1 and 0x1F, each become one
    // U+FFFD.
    EXPECT_EQ(rows->valueAt(5, 0).toString(), QStringLiteral("control") + QString(2, QChar(0xFFFD)) + QStringLiteral("x"));
}

TEST(RecordsetBuilderTest, ManyRowsAndAScaleThatWidensLateComeOutTheSame)
{
    const std::vector<FieldInfo> fields = {field("n", FieldType::Int32), field("amount", FieldType::Numeric, 0, 19, 2),
                                           field("memo", FieldType::String)};
    std::vector<Row> rows;
    // Amounts have two decimals, such as "1234.34" for row 1234, and the memo is null in every
    // seventh row. At row 8500 "0.125" needs a third decimal, long after thousands of rows were
    // added with scale 2. The written forms are compared for all rows, so earlier ones must follow
    // the wider scale too.
    for (int i = 0; i < 9000; ++i) {
        Row r = {QString::number(i), QStringLiteral("%1.%2").arg(i).arg(i % 100, 2, 10, QLatin1Char('0')),
                 i % 7 ? std::optional<QString>(QStringLiteral("第%1行").arg(i)) : std::nullopt};
        if (i == 8500) r[1] = QStringLiteral("0.125");
        rows.push_back(r);
    }
    expectBothRoadsSame(fields, rows);
}

// Long texts fill a batch before its rows do.
TEST(RecordsetBuilderTest, LongTextsComeOutTheSame)
{
    const std::vector<FieldInfo> fields = {field("n", FieldType::Int32), field("memo", FieldType::String)};
    std::vector<Row> rows;
    // Every third text has 3 << 20, or 3145728, characters and the others ten. The character moves
    // on with the row number, so rows that changed places would be noticed.
    for (int i = 0; i < 40; ++i)
        rows.push_back({QString::number(i), QString(i % 3 ? 10 : (3 << 20), QChar(u'账' + i))});
    expectBothRoadsSame(fields, rows);
}

// A rowset that reading refuses gives no recordset on either road, and the producer goes on
// undisturbed.
TEST(RecordsetBuilderTest, AValueReadingRefusesSpoilsTheBuildOnBothRoads)
{
    struct Case {
        const char* name;
        FieldType type;
        const char* text;
    };
    const Case cases[] = {
        {"integer with letters", FieldType::Int32, "12x"},
        {"integer too large for the field", FieldType::Int8, "300"},
        {"Boolean word", FieldType::Boolean, "yes"},
        {"month 13", FieldType::Date, "2024-13-01"},
        {"decimal with two points", FieldType::Numeric, "1.2.3"},
        {"empty number", FieldType::Double, ""},
    };
    // In the first rows, and far into the rowset, where the rows before were built already.
    for (const int badRow : {1, 4000})
        for (const Case& c : cases) {
            // The first column is good in every row and the second is null except in the bad row,
            // so that one text alone decides the outcome.
            const std::vector<FieldInfo> fields = {field("n", FieldType::Int32), field("v", c.type)};
            std::vector<Row> rows;
            for (int i = 0; i < 5000; ++i)
                rows.push_back({QString::number(i), i == badRow ? std::optional<QString>(QString::fromUtf8(c.text)) : std::nullopt});
            EXPECT_EQ(byText(fields, rows), nullptr) << c.name << " at " << badRow;
            // All 5000 rows and the end are delivered before take() answers. An exception on the
            // way would fail the test, so the refusal has to wait for take().
            EXPECT_EQ(byRows(fields, rows), nullptr) << c.name << " at " << badRow;
        }
}

TEST(RecordsetBuilderTest, TheWholeTextOfAProducerIsReadAsXmlToRecordSetReadsIt)
{
    QByteArray xml;
    {
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        // The sink and its buffer end with this block, before the finished text is used.
        RowsetXmlSink sink(buffer);
        produce(sink, everyKind(), everyKindRows());
    }
    RecordsetBuilder whole;
    // Hands over the finished text in one piece, in place of begin, rows and end.
    whole.addXml(xml);
    const RecordsetPtr rs = whole.take();
    ASSERT_NE(rs, nullptr);
    expectSame(*Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size()))), *rs);
    EXPECT_EQ(whole.take(), nullptr) << "handed over once";

    // Nothing at all, a broken tag and a document cut in half. None of them may raise from
    // addXml(); the refusal shows as an empty take().
    for (const QByteArray& bad : {QByteArray(), QByteArray("<unclosed"), xml.left(xml.size() / 2)}) {
        RecordsetBuilder b;
        b.addXml(bad);
        EXPECT_EQ(b.take(), nullptr) << bad.left(20).constData();
    }
}

TEST(RecordsetBuilderTest, NothingBeforeTheEnd)
{
    RecordsetBuilder b;
    b.begin({field("n", FieldType::Int32)});
    const QString one = QStringLiteral("1");
    b.addRowTexts({&one});
    // Asking too early must not spoil the build either: after end() the same builder still hands
    // over its row.
    EXPECT_EQ(b.take(), nullptr) << "a producer that stopped half-way leaves no recordset";
    b.end();
    const RecordsetPtr rs = b.take();
    ASSERT_NE(rs, nullptr);
    EXPECT_EQ(rs->recordCount(), 1);

    // A producer that fails after thousands of rows drops the builder with batches in flight.
    auto many = std::make_unique<RecordsetBuilder>();
    many->begin({field("n", FieldType::Int32)});
    for (int i = 0; i < 20000; ++i) {
        // Lives for one pass of the loop only, so its address is valid just during the call that
        // receives it.
        const QString n = QString::number(i);
        many->addRowTexts({&n});
    }
    EXPECT_EQ(many->take(), nullptr);
    // Destroyed without end() being called. The test passes only if this neither crashes nor hangs
    // while work is pending.
    many.reset();
}

// A producer that breaks the order hears of it from either sink alike.
TEST(RecordsetBuilderTest, ProducerMistakesRaiseOnBothSinks)
{
    const QString one = QStringLiteral("1");
    // Two fields, so that a row with a single value has the wrong width.
    const std::vector<FieldInfo> fields = {field("n", FieldType::Int32), field("m", FieldType::Int32)};
    struct Case {
        const char* name;
        // Takes the common base type, so one action can run against both sinks.
        std::function<void(RowsetSink&)> act;
    };
    const Case cases[] = {
        {"row before the fields", [&](RowsetSink& s) { s.addRowTexts({&one, &one}); }},
        {"row of the wrong width", [&](RowsetSink& s) { s.begin(fields); s.addRowTexts({&one}); }},
        {"fields twice", [&](RowsetSink& s) { s.begin(fields); s.begin(fields); }},
        {"text after the fields", [&](RowsetSink& s) { s.begin(fields); s.addXml(QByteArray("<xml/>")); }},
    };
    for (const Case& c : cases) {
        // Each case gets fresh sinks, because an action that raises half-way leaves its sink
        // already begun.
        RecordsetBuilder builder;
        EXPECT_THROW(c.act(builder), Exception) << c.name;
        QByteArray xml;
        QBuffer buffer(&xml);
        buffer.open(QIODevice::WriteOnly);
        RowsetXmlSink writer(buffer);
        EXPECT_THROW(c.act(writer), Exception) << c.name;
    }
}

} // namespace
