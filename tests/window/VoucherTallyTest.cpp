// The tally of voucher lines, by both of its roads: over the window's recordset (SumVouchers) and
// on the way through a sink to another (VoucherTallySink, what kxhost's batch export counts
// with), which must agree line for line and leave the lines as they were.
#include "FakeSession.h"

#include "kxExportToSun/window/VoucherTally.h"
#include "kxExportToSun/window/VoucherTallySink.h"
#include "platform/core/RecordsetBuilder.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

struct Line {
    Variant code;
    const char* amount; // written form; null for Null
    const char* side;
};

const std::vector<Line> kLines = {
    {Variant(QStringLiteral("S1001")), "1672151.61", "D"},
    {Variant(), "712350.67", "C"}, // no code
    {Variant(QString()), "0.10", "d"}, // empty
    {Variant(QStringLiteral("  \t")), "5.00", "贷"}, // blanks
    {Variant(QStringLiteral("\u3000")), "100.00", "X"}, // a full-width blank; no side
    {Variant(QStringLiteral("  S1")), nullptr, "D"}, // blanks before a code; no amount
    {Variant(QStringLiteral("S2")), "-12345.67", " 借 "},
    {Variant(QStringLiteral("0")), "0.01", "c"},
};

// The lines put into a sink as a producer does, in the fields' written form.
void produce(RowsetSink& sink, const std::vector<Line>& lines)
{
    const std::vector<FieldInfo> fields = test::voucherFields();
    sink.begin(fields);
    for (const Line& l : lines) {
        std::vector<QString> texts(fields.size());
        std::vector<const QString*> row(fields.size(), nullptr);
        if (!l.code.isNull()) {
            texts[0] = l.code.toString();
            row[0] = &texts[0];
        }
        if (l.amount) {
            texts[3] = QString::fromUtf8(l.amount);
            row[3] = &texts[3];
        }
        texts[4] = QString::fromUtf8(l.side);
        row[4] = &texts[4];
        texts[11] = QStringLiteral("摘要");
        row[11] = &texts[11];
        sink.addRowTexts(row);
    }
    sink.end();
}

// The same as the back office hands them over: UTF-8 views, no data for Null.
void produceUtf8(RowsetSink& sink, const std::vector<Line>& lines)
{
    const std::vector<FieldInfo> fields = test::voucherFields();
    sink.begin(fields);
    for (const Line& l : lines) {
        const QByteArray code = l.code.toString().toUtf8();
        std::vector<std::string_view> row(fields.size());
        if (!l.code.isNull())
            row[0] = std::string_view(code.constData(), std::size_t(code.size()));
        if (l.amount)
            row[3] = l.amount;
        row[4] = l.side;
        row[11] = "摘要";
        sink.addRowUtf8(row);
    }
    sink.end();
}

void expectSameTotals(const VoucherTotals& a, const VoucherTotals& b)
{
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(a.unmapped, b.unmapped);
    EXPECT_EQ(a.debit, b.debit);
    EXPECT_EQ(a.credit, b.credit);
}

TEST(VoucherTally, SinkCountsWhatPassesAndPassesItOnUnchanged)
{
    RecordsetBuilder plain;
    produce(plain, kLines);
    const RecordsetPtr expected = plain.take();
    ASSERT_TRUE(expected);

    RecordsetBuilder next;
    VoucherTallySink tally(next);
    produce(tally, kLines);
    const RecordsetPtr passed = next.take();
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->toXml(), expected->toXml());

    const VoucherTotals& t = tally.totals();
    EXPECT_EQ(t.lines, 8);
    EXPECT_EQ(t.unmapped, 4);
    EXPECT_EQ(t.debit, Decimal(167215161 + 10 - 1234567, 2));
    EXPECT_EQ(t.credit, Decimal(71235067 + 500 + 1, 2));
    // The window's road over the same lines says the same.
    expectSameTotals(SumVouchers(*passed), t);
}

TEST(VoucherTally, Utf8RowsAreTalliedAndPassedOnAsTheyCame)
{
    RecordsetBuilder plain;
    produce(plain, kLines);
    const RecordsetPtr expected = plain.take();
    ASSERT_TRUE(expected);

    // A sink that notes which road the rows took.
    struct Next : RowsetSink {
        RecordsetBuilder built;
        int utf8Rows = 0;
        void begin(const std::vector<FieldInfo>& fields) override { built.begin(fields); }
        void addRowTexts(const std::vector<const QString*>& values) override { built.addRowTexts(values); }
        void addRowUtf8(const std::vector<std::string_view>& values) override
        {
            ++utf8Rows;
            RowsetSink::addRowUtf8(values);
        }
        void end() override { built.end(); }
        void addXml(QByteArray xml) override { built.addXml(std::move(xml)); }
    } next;
    VoucherTallySink tally(next);
    produceUtf8(tally, kLines);
    EXPECT_EQ(next.utf8Rows, 8) << "the fast road stays the fast road";
    const RecordsetPtr passed = next.built.take();
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->toXml(), expected->toXml());
    expectSameTotals(tally.totals(), SumVouchers(*expected));
    EXPECT_EQ(tally.totals().unmapped, 4);
}

TEST(VoucherTally, RowsetTextFromTheProducerIsTalliedToo)
{
    RecordsetBuilder rows;
    produce(rows, kLines);
    const RecordsetPtr lines = rows.take();
    ASSERT_TRUE(lines);
    const QByteArray xml = lines->toXml();

    RecordsetBuilder next;
    VoucherTallySink tally(next);
    tally.addXml(xml);
    const RecordsetPtr passed = next.take();
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->toXml(), xml);
    expectSameTotals(tally.totals(), SumVouchers(*lines));
    EXPECT_EQ(tally.totals().unmapped, 4);
}

TEST(VoucherTally, ClausesAsTheStatusLineAndBatchModeSayThem)
{
    VoucherTotals t;
    t.lines = 1201;
    t.unmapped = 0;
    t.debit = Decimal(123456789, 2);
    t.credit = Decimal(123456789, 2);
    const auto texts = [](const std::vector<TallyClause>& clauses) {
        QStringList out;
        for (const TallyClause& c : clauses)
            out << c.text;
        return out.join(u'|');
    };
    EXPECT_EQ(texts(VoucherTallyClauses(t)), QStringLiteral("共 1,201 行|借方合计 1,234,567.89|贷方合计 1,234,567.89"));
    EXPECT_EQ(texts(VoucherTallyClauses(t, true)),
              QStringLiteral("共 1,201 行|其中 0 行没有对应的Sun科目|借方合计 1,234,567.89|贷方合计 1,234,567.89"));
    t.unmapped = 1000;
    t.credit = Decimal(123456790, 2);
    const std::vector<TallyClause> clauses = VoucherTallyClauses(t);
    EXPECT_EQ(texts(clauses),
              QStringLiteral("共 1,201 行|其中 1,000 行没有对应的Sun科目|借方合计 1,234,567.89|贷方合计 1,234,567.90|贷方多 0.01"));
    EXPECT_EQ(clauses[1].kind, TallyClause::Kind::Unmapped);
    EXPECT_EQ(clauses.back().kind, TallyClause::Kind::Difference);
}

} // namespace
} // namespace kx
