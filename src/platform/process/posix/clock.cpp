// The clock: time of day and date from the local time, monotonic ticks, and
// sleeping that leaves keys and received bytes queued.
#include <errno.h>
#include <time.h>

#include "platform/backend.h"
#include "platform/dos.h"

namespace dos {

// Asked on every pass of the key wait: the local time is worked out once a
// second.
int time_of_day() {
    static time_t last = (time_t)-1;
    static int seconds = 0;
    time_t now = time(nullptr);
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
    time_t now = time(nullptr);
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
