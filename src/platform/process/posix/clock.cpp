// The clock: time of day and date from the local time, monotonic ticks, and
// sleeping that leaves keys and received bytes queued.
#include <errno.h>
#include <time.h>

#include "platform/process/posix/clock.h"

#include "platform/backend.h"
#include "platform/dos.h"

namespace {

// The one reading of the wall clock. Not time(): that reads the kernel's
// coarse clock, which turns to the next second some milliseconds after the
// precise one, so a wait timed to the second would wake to the old second
// and see the new one only a whole second later.
struct timespec wall_now() {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts;
}

}  // namespace

namespace px {

int ms_to_next_second() { return 1000 - (int)(wall_now().tv_nsec / 1000000); }

}  // namespace px

namespace dos {

// Asked on every pass of the key wait: the local time is worked out once a
// second.
int time_of_day() {
    static time_t last = (time_t)-1;
    static int seconds = 0;
    time_t now = wall_now().tv_sec;
    if (now != last) {
        struct tm tm {};
        localtime_r(&now, &tm);
        seconds = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
        last = now;
    }
    return seconds;
}

long long ticks_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

void today(int& year, int& month, int& day) {
    time_t now = wall_now().tv_sec;
    struct tm tm {};
    localtime_r(&now, &tm);
    year = tm.tm_year + 1900;
    month = tm.tm_mon + 1;
    day = tm.tm_mday;
}

void sleep_ms(int ms) {
    backend::present();  // what is waited on (a message box) is on the screen
    if (ms <= 0) return;
    struct timespec ts {ms / 1000, (long)(ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace dos
