// What the line tests look at from outside: what the far end reads, and
// whether waiting on a dead line stays a wait.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/line/serial.h"

namespace line_probe {

// What arrives on fd within ms (and then while more follows soon).
inline std::string read_for(int fd, int ms) {
    std::string got;
    struct pollfd pf {fd, POLLIN, 0};
    while (poll(&pf, 1, ms) > 0 && (pf.revents & POLLIN)) {
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
        ms = 50;
    }
    return got;
}

inline double cpu_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Waiting 300 ms in waits of 50 ms, looking at the line each time: the
// waits are waits, not a loop on a line that has gone.
inline void expect_waiting_stays_a_wait() {
    double cpu0 = cpu_ms();
    long long t0 = dos::ticks_ms();
    int waits = 0;
    while (dos::ticks_ms() - t0 < 300) {
        kbd::wait_input(50, true);
        serial::module_char_waiting();
        ++waits;
    }
    EXPECT_LE(waits, 8);
    EXPECT_LT(cpu_ms() - cpu0, 30.0);
}

}  // namespace line_probe
