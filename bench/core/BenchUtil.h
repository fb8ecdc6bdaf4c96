/*
 * Times a callable over several runs and prints that time beside a baseline's, with their ratio
 * and the ratio aimed for.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace kx::bench {

// Median wall time in seconds of a few runs of fn.
inline double medianSeconds(int runs, const std::function<void()>& fn)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const auto a = std::chrono::steady_clock::now();
        fn();
        const auto b = std::chrono::steady_clock::now();
        t.push_back(std::chrono::duration<double>(b - a).count());
    }
    std::sort(t.begin(), t.end());
    // With an even number of runs this is the upper middle value: index 2 of 4. At least one run
    // is required, as an empty vector has no element to return.
    return t[t.size() / 2];
}

inline void report(const char* what, double ours, double base, const char* baseName, double aim)
{
    std::printf("%-44s %8.3f s   %-34s %8.3f s   ratio %5.2fx  (aim <= %.1fx)\n", what, ours, baseName, base,
                ours / base, aim);
}

} // namespace kx::bench
