/*
 * Produces repeatable voucher lines for the benchmarks, so that runs with the same row count and
 * seed measure the same data. A seeded generator picks the values, which go as UTF-8 text through
 * RowsetXmlWriter into a byte array, without building a Recordset first. Programs that need rows
 * rather than text have that XML parsed back by voucherLines, which also takes the row count from
 * the command line.
 */
#pragma once

#include "backoffice/vouchers/VoucherQuery.h"
#include "platform/core/recordset/Recordset.h"
#include "platform/core/recordset/RowsetXmlWriter.h"

#include <QBuffer>
#include <QByteArray>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kx::bench {

// Fields of a voucher-line result, as the back office returns them.
inline std::vector<FieldInfo> voucherFields()
{
    // voucherXml addresses these fields by number, from 0 to 21, so a change in their order or
    // count has to be followed there.
    return backoffice::voucherLineFields();
}

// Deterministic voucher-like rows written straight to rowset XML.
inline QByteArray voucherXml(int rows, std::uint64_t seed = 42)
{
    std::mt19937_64 rng(seed);
    std::vector<std::string> codes, names;
    const char* heads[] = {"1001", "1002", "1122", "1221", "2202", "2241", "6001", "6602", "6603", "6711"};
    const char* words[] = {"银行存款", "应收账款", "管理费用", "托管费", "应付利息", "证券清算款", "其他应收款", "交易性金融资产"};
    for (const char* h : heads)
        for (int sub = 0; sub < 40; ++sub) {
            // Gives 400 codes of two lengths: head 1001 with sub 5 becomes 10010501, with sub 6 it
            // becomes 100106. The name is pushed at the same index, so one random number picks a
            // matching pair.
            codes.push_back(std::string(h) + (sub < 10 ? "0" : "") + std::to_string(sub) + (sub % 3 ? "01" : ""));
            names.push_back(std::string(words[(sub + h[3]) % 8]) + "-" + std::to_string(sub));
        }
    const char* digests[] = {"计提托管费", "支付管理费", "申购款到账", "赎回款划出", "收到利息", "结转损益", "银行手续费 bank fee"};
    const char* preparers[] = {"张三", "李四", "王五", "admin"};
    QByteArray out;
    // The widening comes before the multiplication; as int, the product would overflow beyond
    // about 5.6 million rows.
    out.reserve(qsizetype(rows) * 380);
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    RowsetXmlWriter w(buffer, voucherFields());
    char buf[64];
    for (int r = 0; r < rows; ++r) {
        const std::size_t code = rng() % codes.size();
        w.beginRow();
        w.addValueUtf8(0, codes[code]);
        w.addValueUtf8(1, names[code]);
        const int period = 2024000 + 1 + int(rng() % 12);
        w.addValueUtf8(2, std::to_string(period));
        // Ranges from -20000000 to 79999999, which at scale 2 is -200000.00 to 799999.99, so
        // negative amounts occur too.
        const std::int64_t cents = std::int64_t(rng() % 100000000) - 20000000;
        // buf is shared by all formatted values of a row, so each view into it is valid only until
        // the next format call.
        w.addValueUtf8(3, std::string_view(buf, Decimal(cents, 2).format(buf)));
        w.addValueUtf8(4, rng() % 2 ? "D" : "C");
        const bool foreign = rng() % 5 == 0;
        if (foreign) {
            // Integer division drops the remainder: 100 cents become 14, written as 0.14.
            w.addValueUtf8(5, std::string_view(buf, Decimal(cents / 7, 2).format(buf)));
            w.addValueUtf8(6, "USD");
            w.addValueUtf8(7, "7.123456");
        } else {
            w.addValueUtf8(5, std::string_view(buf, Decimal(cents, 2).format(buf)));
            w.addValueUtf8(6, "CNY");
            w.addValueUtf8(7, "1.000000");
        }
        // Stopping at day 28 keeps the date valid in every month. The month is drawn separately
        // from the period above, so the two need not agree.
        w.addValueUtf8(8, std::string_view(buf, DateTime::fromCivil(2024, 1 + int(rng() % 12), 1 + int(rng() % 28)).formatIso(buf, true)));
        w.addValueUtf8(9, "记");
        w.addValueUtf8(10, preparers[rng() % 4]);
        w.addValueUtf8(11, digests[rng() % 7]);
        w.addValueUtf8(12, "F" + std::to_string(1 + rng() % 20));
        // Columns 13 to 19 are filled in about two rows of three; 20 and 21 never are, so the data
        // also contains absent values.
        for (int t = 0; t < 9; ++t)
            if (t < 7 && rng() % 3) w.addValueUtf8(13 + t, "A" + std::to_string(rng() % 500));
        w.endRow();
    }
    w.finish();
    return out;
}

// The first argument as a number of lines (default 1,000,000) and that many voucher lines read
// from their rowset XML as a result is read; null, with a message, when they could not be.
inline std::shared_ptr<Recordset> voucherLines(int argc, char** argv, int& lines)
{
    lines = argc > 1 ? QByteArray(argv[1]).toInt() : 1000000;
    std::printf("building %d voucher lines ...\n", lines);
    // Without the flush the message could stay buffered during the long build that follows.
    std::fflush(stdout);
    const QByteArray xml = voucherXml(lines);
    std::shared_ptr<Recordset> rs = Recordset::fromXml(std::string_view(xml.constData(), static_cast<std::size_t>(xml.size())));
    if (!rs || rs->recordCount() != lines) {
        std::fprintf(stderr, "no recordset\n");
        return nullptr;
    }
    return rs;
}

} // namespace kx::bench
