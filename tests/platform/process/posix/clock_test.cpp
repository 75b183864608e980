// The wall clock as the key wait and the time of day share it: a wait
// timed to the next second wakes to the new second.
#include <gtest/gtest.h>

#include <time.h>

#include "platform/dos.h"
#include "platform/process/posix/clock.h"

namespace {

void sleep_for_ms(int ms) {
    struct timespec ts {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

TEST(Clock, AWaitToTheNextSecondWakesToTheNewTimeOfDay) {
    // Several seconds: the moment the coarser clocks turn within the second
    // differs from one second to the next.
    for (int i = 0; i < 5; ++i) {
        int before = dos::time_of_day();
        int ms = px::ms_to_next_second();
        if (dos::time_of_day() != before) continue;  // the second turned in between
        ASSERT_GE(ms, 1);
        ASSERT_LE(ms, 1000);
        sleep_for_ms(ms + 1);  // as the key wait does
        EXPECT_EQ(dos::time_of_day(), (before + 1) % 86400) << "woken " << ms + 1 << " ms on";
    }
}

}  // namespace
