#pragma once
// What the benchmarks that time their own samples share: clocks, and the medians their
// figures are made of.
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vorn::bench {

inline double clockSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
// CPU time of the calling thread, and of the whole process (every thread).
inline double threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }
inline double processSeconds() { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID); }

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median of the ratios a[i] / b[i] of samples taken side by side (a moment apart, so a
// busy machine slows both alike).
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return median(ratios);
}

// Samples of two sides measured in turns, each sample holding several measures (wall, CPU).
template <class Sample>
struct Turns {
    std::vector<Sample> first, second;

    static double medianOf(const std::vector<Sample>& side, double Sample::*measure) {
        std::vector<double> v;
        for (const Sample& s : side) v.push_back(s.*measure);
        return median(v);
    }
    // first / second: the median of the samples' ratios.
    double ratio(double Sample::*measure) const {
        std::vector<double> a, b;
        for (const Sample& s : first) a.push_back(s.*measure);
        for (const Sample& s : second) b.push_back(s.*measure);
        return medianRatio(a, b);
    }
};

}  // namespace vorn::bench
