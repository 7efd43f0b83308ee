// What the C++ benches share: a monotonic clock in seconds and the median
// of a run's figures in milliseconds.
#ifndef BOOTPAD_BENCH_TIMING_H
#define BOOTPAD_BENCH_TIMING_H

#include <time.h>

#include <algorithm>
#include <vector>

inline double now()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// The median of figures in seconds, in milliseconds.
inline double medianMs(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    return seconds.empty() ? 0 : seconds[seconds.size() / 2] * 1000;
}

#endif
