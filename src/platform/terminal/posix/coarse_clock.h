// A cheap clock for the checks made on every pass of a busy loop (is a
// frame due, has the terminal been looked at this millisecond): the
// kernel's coarse monotonic clock, a few milliseconds fine, on the same
// time base as dos::ticks_ms().
#pragma once
#include <time.h>

namespace px {

inline long long coarse_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace px
