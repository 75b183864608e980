// The receiving thread and the program meeting at the ring: a byte that
// arrives just as the program goes to sleep on the line still wakes it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <random>

#include "platform/line/posix/line_receiver.h"

namespace {

struct Pipe {
    int r = -1, w = -1;
    bool open() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        r = fds[0];
        w = fds[1];
        return true;
    }
    ~Pipe() {
        if (r >= 0) ::close(r);
        if (w >= 0) ::close(w);
    }
};

// One byte at a time, and after each a moment before the program says it
// waits. The moment is steered towards the one at which the thread
// publishes the byte (shorter when the byte was in before the program
// looked, longer when not), so that most tries meet the thread's
// publishing and the program's going to sleep at the same instant.
// Whichever comes first, the wait must end: a wait that sees no notice
// although the byte is in the ring has lost its wake-up, and the program
// would sleep on with bytes to show.
TEST(LineReceiver, AByteArrivingAsTheProgramGoesToSleepWakesIt) {
    Pipe p;
    ASSERT_TRUE(p.open());
    static uint8_t ring[4096];
    ASSERT_TRUE(px::receiver_start(p.r, ring, (int)sizeof ring));
    std::minstd_rand jitter(12345);
    constexpr unsigned STEP = 32;
    unsigned delay = 0;
    uint64_t seen = 0;
    int lost = 0;
    for (int i = 0; i < 100000 && lost == 0; ++i) {
        const char b = 'x';
        ASSERT_EQ(::write(p.w, &b, 1), 1);
        volatile unsigned spin = delay + jitter() % (2 * STEP);
        while (spin > 0) spin = spin - 1;
        const bool in_before = px::receiver_arrived() != seen;
        const int fd = px::receiver_wait_fd(seen);
        if (in_before) delay = delay > STEP ? delay - STEP : 0;
        else delay += STEP;
        // The byte comes, so the notice must: the limit only keeps a lost
        // wake-up from holding the test for good.
        struct pollfd pf {fd, POLLIN, 0};
        if (poll(&pf, 1, 10000) != 1) ++lost;
        px::receiver_waited();
        while (px::receiver_arrived() == seen) {
            // A notice left over from the wait before ended this one early.
            struct pollfd again {px::receiver_wait_fd(seen), POLLIN, 0};
            poll(&again, 1, 10000);
            px::receiver_waited();
        }
        seen = px::receiver_arrived();
        px::receiver_taken(seen);
    }
    px::receiver_stop();
    EXPECT_EQ(lost, 0) << "a byte in the ring left the program asleep";
}

}  // namespace
