#pragma once
// What the benchmarks measure: wall and processor time of a run, and the median of rounds.

#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <vector>

namespace qrvn::bench {

struct Cost {
    double wall = 0;
    double cpu = 0;
};

inline double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// User and system time together.
inline double cpuOf(const rusage& usage) {
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const auto n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace qrvn::bench
