// TVariantList.IndexOf: time per look-up at growing sizes, for NodeID-like values (64-bit
// integers and two-element arrays). Printed per size with the ratio to the 1,000-entry case
// (flat means constant time) and the ratio to a bare std::unordered_map over the same values
// (the library's own overhead).
#include "packages/kxLib/TVariantList.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <unordered_map>

using namespace kx;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLookups = 200000;
constexpr int kRounds = 3;

Variant makeValue(bool array, std::int64_t i)
{
    if (!array)
        return Variant(i * 7919 + 1000003);
    return Variant(VariantArray {Variant(std::int64_t(i / 10)), Variant(std::int64_t(i % 10 + 2024000))});
}

template<typename Fn>
double bestNanosPerCall(Fn&& fn)
{
    double best = 1e300;
    for (int r = 0; r < kRounds; ++r) {
        const auto start = Clock::now();
        const long long sink = fn();
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / kLookups;
        if (sink == -42) // keeps the loop from being optimised away
            std::printf(" ");
        best = std::min(best, ns);
    }
    return best;
}

struct Row {
    int size;
    double listNs;
    double bareNs;
};

Row measure(bool array, int size)
{
    TVariantList list;
    std::unordered_map<Variant, int, VariantHash> bare;
    bare.reserve(size);
    for (int i = 0; i < size; ++i) {
        const Variant v = makeValue(array, i);
        list.Add(v);
        bare.emplace(v, i);
    }
    // Nine in ten look-ups hit, in random order; one in ten misses.
    std::mt19937_64 rng(size);
    std::vector<Variant> probes;
    probes.reserve(kLookups);
    for (int i = 0; i < kLookups; ++i) {
        const std::int64_t k = static_cast<std::int64_t>(rng() % size);
        probes.push_back(i % 10 == 9 ? makeValue(array, size + k) : makeValue(array, k));
    }
    const double listNs = bestNanosPerCall([&] {
        long long sum = 0;
        for (const Variant& p : probes)
            sum += list.IndexOf(p);
        return sum;
    });
    const double bareNs = bestNanosPerCall([&] {
        long long sum = 0;
        for (const Variant& p : probes) {
            auto it = bare.find(p);
            sum += it == bare.end() ? -1 : it->second;
        }
        return sum;
    });
    return {size, listNs, bareNs};
}

} // namespace

int main()
{
    const int sizes[] = {1000, 10000, 100000, 1000000};
    for (const bool array : {false, true}) {
        std::printf("TVariantList.IndexOf, %s values\n", array ? "two-element array" : "int64");
        std::printf("%10s %12s %16s %18s %18s\n", "entries", "ns/lookup", "ratio to 1,000", "bare map ns", "ratio to bare map");
        double base = 0;
        for (const int size : sizes) {
            const Row row = measure(array, size);
            if (size == 1000)
                base = row.listNs;
            std::printf("%10d %12.1f %16.2f %18.1f %18.2f\n", row.size, row.listNs, row.listNs / base,
                        row.bareNs, row.listNs / row.bareNs);
        }
        std::printf("\n");
    }
    return 0;
}
