// The stop a signal asks for, as another thread sees it: the thread that
// connects a network line gives up once the program is to end.
#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <thread>

#include "platform/process/posix/signals.h"

namespace {

TEST(Signals, AStopIsSeenByAnotherThreadBeforeAndAfterTheProgramTakesIt) {
    px::install_signals();
    std::atomic<bool> seen{false};
    std::thread watcher([&] {
        // Signals are the program's: the watcher looks, as the connecting
        // thread does, without taking any.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        while (!px::signal_stop_seen()) std::this_thread::yield();
        seen = true;
    });
    EXPECT_FALSE(px::take_signals().stop);
    raise(SIGTERM);
    px::SignalFlags f = px::take_signals();
    watcher.join();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(f.stop);
    EXPECT_FALSE(f.hangup);
    EXPECT_TRUE(px::signal_stop_seen()) << "taken, the stop stays seen";
    EXPECT_FALSE(px::take_signals().stop) << "taken once";
}

}  // namespace
