#pragma once
// What the benchmarks that time their own samples share: their options, clocks, and the
// medians their figures are made of.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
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

// One sample's cost in this thread's CPU, the whole process's CPU (llvmpipe's rasteriser
// threads too) and wall time.
struct Cost {
    double thread = 0, process = 0, wall = 0;
};

// Measures from its making to perUnit(n): the cost of each of n units of work, in seconds.
class CostMeter {
public:
    Cost perUnit(double n) const {
        return {(threadSeconds() - m_thread) / n, (processSeconds() - m_process) / n,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - m_wall).count() / n};
    }

private:
    double m_thread = threadSeconds(), m_process = processSeconds();
    std::chrono::steady_clock::time_point m_wall = std::chrono::steady_clock::now();
};

// first: the peer, second: the subject; ratio() tells how many times cheaper the subject is.
using CostTurns = Turns<Cost>;

// Subject and peer take turns, round by round, the first of each round alternating, so that a
// busy machine slows both alike. sample(true) measures the subject, sample(false) the peer.
inline CostTurns takeTurns(int rounds, const std::function<Cost(bool subject)>& sample) {
    CostTurns r;
    for (int round = 0; round < rounds; ++round)
        for (int turn = 0; turn < 2; ++turn) {
            const bool subject = (turn == 0) == (round % 2 == 0);
            (subject ? r.second : r.first).push_back(sample(subject));
        }
    return r;
}

// The table of a subject against its peer, drawn and culled: the medians of each measure (in
// seconds times `scale`) and how many times cheaper the subject is.
inline void printCostTable(const char* subject, const char* peer, const CostTurns& drawn, const CostTurns& culled,
                           double scale, int decimals) {
    std::printf("%-8s  %-24s  %-24s  %-24s\n", "", "game-thread CPU", "process CPU", "wall");
    std::printf("%-8s", "");
    for (int k = 0; k < 3; ++k) std::printf("  %8.8s %8.8s %6s", subject, peer, "x");
    std::printf("\n");
    for (const CostTurns* r : {&drawn, &culled}) {
        std::printf("%-8s", r == &drawn ? "drawn" : "culled");
        for (double Cost::*m : {&Cost::thread, &Cost::process, &Cost::wall})
            std::printf("  %8.*f %8.*f %5.1fx", decimals, CostTurns::medianOf(r->second, m) * scale, decimals,
                        CostTurns::medianOf(r->first, m) * scale, r->ratio(m));
        std::printf("\n");
    }
}

// The options the GL benchmarks share. parseOptions takes those that `usage` names (--rounds R,
// --frames N, --check-only, --save-pictures DIR), starting from the counts given; anything
// else, or a count that is not positive, prints the usage and ends the program with status 2.
struct Options {
    int rounds = 0, frames = 0;
    bool checkOnly = false;
    std::string saveDir;
};

inline Options parseOptions(int argc, char** argv, const char* usage, int rounds, int frames = 0) {
    Options o;
    o.rounds = rounds;
    o.frames = frames;
    auto named = [usage](const char* option) { return std::strstr(usage, option) != nullptr; };
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (named("--rounds") && std::strcmp(argv[i], "--rounds") == 0 && hasValue) {
            o.rounds = std::atoi(argv[++i]);
        } else if (named("--frames") && std::strcmp(argv[i], "--frames") == 0 && hasValue) {
            o.frames = std::atoi(argv[++i]);
        } else if (named("--check-only") && std::strcmp(argv[i], "--check-only") == 0) {
            o.checkOnly = true;
        } else if (named("--save-pictures") && std::strcmp(argv[i], "--save-pictures") == 0 && hasValue) {
            o.saveDir = argv[++i];
        } else {
            o.rounds = 0;
            break;
        }
    }
    if (o.rounds <= 0 || (named("--frames") && o.frames <= 0)) {
        std::fprintf(stderr, "usage: %s (counts are positive numbers)\n", usage);
        std::exit(2);
    }
    return o;
}

}  // namespace vorn::bench
