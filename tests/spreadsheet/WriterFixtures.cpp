/*
 * Supplies fixed reports for the sheet writer tests and carries them to disk. typedReport and
 * voucherReport fill the same structure, in which headers, columns and the values of a row
 * correspond by position, and writeReport feeds it to a sheet writer. Nothing depends on the clock
 * or on random numbers, so a report can be built again to compare with what a reader returns.
 */
#include "WriterFixtures.h"

#include "platform/core/values/Decimal.h"

#include <QDate>
#include <QFile>

namespace kx::testing {

using spreadsheet::ColumnFormat;

// A file that cannot be opened gives a marker text, which keeps it apart from an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Existing content is replaced. The flush is part of the result, so an error that appears only
// when buffered bytes go out still gives false.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}

TypedReport typedReport()
{
    TypedReport r;
    r.headers = {QString::fromUtf8("会计科目代码"), QString::fromUtf8("会计科目名称"),
                 QString::fromUtf8("本位币"), QString::fromUtf8("汇兑率"), QString::fromUtf8("期间"),
                 QString::fromUtf8("业务日期"), QString::fromUtf8("时间"), QString::fromUtf8("已审核")};
    r.columns = {{ColumnFormat::Kind::Text, 0, 14}, {ColumnFormat::Kind::Text, 0, 30}, {ColumnFormat::Kind::Number, 2, 12}, {ColumnFormat::Kind::Number, 6, 12}, {ColumnFormat::Kind::Number, 0, 9}, {ColumnFormat::Kind::Date, 0, 11}, {ColumnFormat::Kind::DateTime, 0, 19}, {ColumnFormat::Kind::Boolean, 0, 6}};
    const DateTime day(QDate(2024, 1, 31));
    const DateTime leapDay(QDate(2024, 2, 29));
    // The second argument is milliseconds since midnight: 49,530,000 for 13:45:30.
    const DateTime withTime(QDate(2024, 3, 1), ((13 * 60 + 45) * 60 + 30) * 1000);
    // Number columns mix Decimal, integers and doubles, and the text column has both an empty
    // string and a Null. The last row's text has characters that take two UTF-16 units.
    r.rows = {
        {"001002", "银行存款——工商银行", Decimal(123456789, 2), Decimal(7123456, 6), std::int32_t(2024001),
         day, withTime, true},
        {"1001", "库存现金", Decimal(-5, 2), Decimal(1000000, 6), std::int64_t(2024012), leapDay,
         DateTime(QDate(1999, 12, 31)), false},
        {"0000", "", 0.1, 1e300, -536870912.0, DateTime(QDate(1900, 3, 1)), Variant(), Variant()},
        {Variant(), "Tab\tand \"quotes\" & <angles>", 1e-7, -0.0, 536870911.0, DateTime(QDate(9999, 12, 31)),
         DateTime(QDate(2024, 6, 30), 999), true},
        {"€ 𝄞 emoji 😀", Variant(), 3.75, 123456789.123, 4294967296.0, Variant(), Variant(), false},
    };
    return r;
}

TypedReport voucherReport(int lines)
{
    using K = ColumnFormat::Kind;
    TypedReport r;
    const char* titles[] = {"会计科目代码", "会计科目名称", "期间", "本位币", "借方/贷方", "外币", "汇兑代码", "汇兑率",
                            "业务日期", "凭证类型", "凭证编制", "描述", "T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7",
                            "T8", "T9"};
    for (const char* t : titles)
        r.headers.push_back(QString::fromUtf8(t));
    r.columns = {{K::Text, 0, 12}, {K::Text, 0, 13}, {K::Number, 0, 10}, {K::Number, 2, 10}, {K::Text, 0, 9},
                 {K::Number, 2, 7}, {K::Text, 0, 8}, {K::Number, 6, 7}, {K::Date, 0, 9}, {K::Text, 0, 8},
                 {K::Text, 0, 9}, {K::Text, 0, 27}};
    for (int t = 0; t < 10; ++t)
        r.columns.push_back({K::Text, 0, 8});
    for (int i = 0; i < lines; ++i) {
        const bool foreign = i % 3 == 0;
        VariantArray row = {QStringLiteral("%1").arg(100100 + i % 300, 6, 10, QLatin1Char('0')),
                            QString::fromUtf8("银行存款——工商银行%1").arg(i % 300),
                            static_cast<std::int32_t>(2024001 + i % 12),
                            Decimal(1234567 + i * 37LL, 2),
                            i % 2 ? "D" : "C",
                            foreign ? Variant(Decimal(1000 + i, 2)) : Variant(),
                            foreign ? "USD" : "CNY",
                            foreign ? Variant(Decimal(7123456 + i, 6)) : Variant(),
                            DateTime(QDate(2024, 1, 1).addDays(i % 366)),
                            QString::fromUtf8("记账凭证"),
                            QString::fromUtf8("张三"),
                            i % 7 == 0 ? QString::fromUtf8(" 前后空格 %1 ").arg(i)
                                       : QString::fromUtf8("收到货款 第%1号凭证 & <附件>").arg(i),
                            "001"};
        // With the 13 values above, these eight and the one after them make the 22 that the
        // columns expect. For t = 3 and i = 57 the text is A37.
        for (int t = 1; t <= 8; ++t)
            row.push_back(QStringLiteral("A%1%2").arg(t).arg(i % 50));
        row.push_back(i % 10 == 0 ? Variant(QStringLiteral("X%1").arg(i)) : Variant());
        r.rows.push_back(std::move(row));
    }
    return r;
}

void writeReport(const QString& path, const QString& sheetName, const QString& title,
                 const TypedReport& report)
{
    auto writer = spreadsheet::createSheetWriter(path);
    // begin hands over the layout before the first row, and finish comes after the last.
    writer->begin(sheetName, title, report.headers, report.columns);
    for (const VariantArray& row : report.rows)
        writer->addRow(row);
    writer->finish();
}

} // namespace kx::testing
