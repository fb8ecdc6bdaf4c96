// Sorting a recordset by index against std::stable_sort of the same values in a vector.
//   bench_recordset_sort [rows]        (default 1,000,000)

#include "BenchUtil.h"
#include "VoucherData.h"

#include "platform/core/values/AsciiCase.h"
#include "platform/core/recordset/Recordset.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace kx;

namespace {

// Reads through Variant and QString, so the baseline sorts plain UTF-8 strings and carries none of
// the conversion cost in its timing.
std::vector<std::string> texts(const Recordset& rs, int field)
{
    std::vector<std::string> v;
    v.reserve(std::size_t(rs.recordCount()));
    for (int p = 0; p < rs.recordCount(); ++p)
        v.push_back(rs.valueAt(p, field).toString().toStdString());
    return v;
}

// Only the sort is timed. The copies are made beforehand, and each timed run takes the next one,
// because sorting an already sorted vector would measure a different case.
template<typename T, typename Less>
double sortCopies(const std::vector<T>& values, Less less)
{
    // The number of copies has to cover the number of runs asked for below, since i moves to the
    // next copy on each run.
    std::vector<std::vector<T>> copies(3, values);
    int i = 0;
    return bench::medianSeconds(3, [&] { std::stable_sort(copies[std::size_t(i)].begin(), copies[std::size_t(i)].end(), less); ++i; });
}

double sortRecordset(Recordset& rs, const char* sortText)
{
    return bench::medianSeconds(3, [&] {
        // Dropping the sort first makes every run start from an unsorted recordset. The drop lies
        // inside the timed call, so its cost counts too.
        rs.setSort(QString());
        rs.setSort(QString::fromLatin1(sortText));
    });
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    const QByteArray xml = bench::voucherXml(rows);
    auto rs = Recordset::fromXml(std::string_view(xml.constData(), std::size_t(xml.size())));
    std::printf("%d voucher rows\n", rs->recordCount());

    // The three-way result becomes the strict "less" that std::stable_sort requires; with <= equal
    // texts would break that contract.
    const auto noCase = [](const std::string& a, const std::string& b) { return ascii::compareNoCase(a, b) < 0; };
    for (const char* field : {"kjkm", "kmmc", "vc_digest"}) {
        const std::vector<std::string> values = texts(*rs, rs->requireField(QString::fromLatin1(field)));
        const double base = sortCopies(values, noCase);
        const double ours = sortRecordset(*rs, field);
        const std::string what = std::string("setSort(\"") + field + "\") text";
        bench::report(what.c_str(), ours, base, "stable_sort vector<string> no-case", 1.5);
    }

    const int bwb = rs->requireField(u"bwb");
    std::vector<Decimal> decimals;
    std::vector<std::int64_t> raw;
    for (int p = 0; p < rs->recordCount(); ++p) {
        decimals.push_back(rs->valueAt(p, bwb).toDecimal());
        // Bare integers order like the amounts only while all values share one scale: at scale 2,
        // 12.34 is 1234 and 5.00 is 500.
        raw.push_back(decimals.back().unscaled());
    }
    const double ours = sortRecordset(*rs, "bwb");
    bench::report("setSort(\"bwb\") decimal", ours, sortCopies(decimals, std::less<Decimal>()), "stable_sort vector<Decimal>", 1.5);
    bench::report("setSort(\"bwb DESC\") decimal", sortRecordset(*rs, "bwb DESC"),
                  sortCopies(raw, std::greater<std::int64_t>()), "stable_sort vector<int64> desc", 1.5);
    // The baseline sorts by the first key alone, so the ratio also contains the work of comparing
    // bwb among rows with equal kjkm.
    bench::report("setSort(\"kjkm, bwb DESC\") two keys", sortRecordset(*rs, "kjkm, bwb DESC"),
                  sortCopies(texts(*rs, rs->requireField(u"kjkm")), noCase), "stable_sort vector<string> (1 key)", 1.5);
    return 0;
}
