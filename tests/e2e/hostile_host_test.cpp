// Network hosts that misbehave: one that asks for option changes without
// end and never reads, one that never answers the connection, one that
// half-closes. The program stays answering keys and lets nothing linger.
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/loopback_hosts.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

class HostileHost : public ProgramTest {
protected:
    bool launch_on(const std::string& setting) {
        Launch how;
        how.line = LineKind::none;
        how.port_setting = setting;
        return launch(how);
    }
    // Milliseconds from send to the screen showing pred, polled as fast as
    // tmux answers; negative when it never did within 3 s.
    double answered(const std::function<void()>& send, const std::function<bool(const ScreenGrid&)>& pred) {
        const auto t0 = Clock::now();
        send();
        while (Clock::now() < t0 + 3s) {
            if (pred(screen())) return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            std::this_thread::sleep_for(1ms);
        }
        return -1;
    }
    // Types the letters one by one: each one's time until it shows.
    std::vector<double> key_times(const std::string& letters) {
        std::vector<double> ms;
        std::string typed = input_line();
        for (char k : letters) {
            typed += k;
            ms.push_back(answered([&] { pane().type(std::string(1, k)); },
                                  [&](const ScreenGrid& g) { return g.text_at(22, 7, typed) == typed; }));
        }
        return ms;
    }
};

// The sockets among the descriptors of a process.
int sockets_of(pid_t pid) {
    int n = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* d = opendir(dir.c_str());
    if (!d) return -1;
    while (dirent* e = readdir(d)) {
        char target[256] = {};
        if (readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).rfind("socket:", 0) == 0)
            ++n;
    }
    closedir(d);
    return n;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// The host's requests fill every buffer between it and the program; keys
// are answered as on a quiet line (what a key takes here is mostly tmux's
// own time: the flood may add no more than 20 ms to it), the exit menu
// opens at once, and a typed line that cannot leave comes back with a
// notice.
TEST_F(HostileHost, ATelnetHostThatNeverReadsLeavesKeysAnswered) {
    TogglingTelnetHost host;
    ASSERT_GT(host.port, 0);
    ASSERT_TRUE(launch_on("telnet:127.0.0.1:" + std::to_string(host.port)));
    ASSERT_TRUE(wait_started());
    const std::vector<double> quiet = key_times("abcde");
    host.go = true;
    // Megabytes of requests taken: the answers have long filled the host's
    // buffers and the program's queue.
    ASSERT_TRUE(wait_until([&] { return host.sent.load() > 4'000'000; }, 10s)) << host.sent.load();

    const std::vector<double> ms = key_times("fghij");
    for (double m : quiet) ASSERT_GE(m, 0) << "a typed key never showed";
    for (double m : ms) ASSERT_GE(m, 0) << "a typed key never showed";
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("keys: median %.1f ms on the quiet line, %.1f ms (worst %.1f) while the host floods\n",
                median(quiet), median(ms), worst);
    EXPECT_LT(median(ms), median(quiet) + 20.0);
    EXPECT_LT(worst, 500.0);

    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("相手が受信しないため送信できません") > 0; },
                            "the notice that the line did not leave", 8s));
    EXPECT_TRUE(wait_until([&] { return input_line() == "abcdefghij"; }, 3s)) << "the text is not kept";
    EXPECT_FALSE(mark_shown(screen())) << "the line is still there";
    EXPECT_GT(host.sent.load(), 0);

    const double menu = answered([&] { pane().send_keys("F10"); },
                                 [](const ScreenGrid& g) { return g.find_row("確　認") > 0; });
    ASSERT_GE(menu, 0) << "no exit menu";
    EXPECT_LT(menu, 500.0);
    pane().send_keys("Down");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_ended(3s));
    EXPECT_EQ(exit_status(), 0);
}

// Esc while the program connects to a host that never answers: the attempt
// is given up at once with a notice and the mark of no line, and the text
// typed meanwhile stays. The exit menu too opens at once while connecting.
TEST_F(HostileHost, EscGivesUpAConnectionThatIsNeverAnswered) {
    Unanswered host;
    ASSERT_GT(host.port, 0);
    const std::string setting = "telnet:127.0.0.1:" + std::to_string(host.port);
    ASSERT_TRUE(launch_on(setting));
    ASSERT_TRUE(wait_started(3s));
    const double menu = answered([&] { pane().send_keys("F10"); },
                                 [](const ScreenGrid& g) { return g.find_row("確　認") > 0; });
    ASSERT_GE(menu, 0) << "no exit menu";
    EXPECT_LT(menu, 500.0);
    pane().send_keys("Escape");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") == 0; }, "the menu closed"));
    pane().type("kept");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "kept"; }, "the typed text"));
    const double given_up = answered([&] { pane().send_keys("Escape"); }, [](const ScreenGrid& g) {
        return g.find_row("回線 telnet:127.0.0.1:") > 0 && g.find_row("中止しました") > 0;
    });
    ASSERT_GE(given_up, 0) << "no notice of the attempt given up";
    EXPECT_LT(given_up, 500.0);
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line", 2s));
    EXPECT_EQ(input_line(), "kept");
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// Leaving while the program connects ends it at once: the attempt is given
// up with the line.
TEST_F(HostileHost, LeavingWhileConnectingEndsAtOnce) {
    Unanswered host;
    ASSERT_GT(host.port, 0);
    ASSERT_TRUE(launch_on("tcp:127.0.0.1:" + std::to_string(host.port)));
    ASSERT_TRUE(wait_started(3s));
    const auto t0 = Clock::now();
    ASSERT_TRUE(exit_through_menu());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    EXPECT_LT(ms, 2000.0);
    EXPECT_EQ(exit_status(), 0);
}

class HalfClosed : public HostileHost, public ::testing::WithParamInterface<const char*> {};

// A host that sends a line and its end, then nothing (its side stays
// open): the line is shown, the hang-up is told, and the program's socket
// is closed then, not left waiting half-closed until the program ends.
TEST_P(HalfClosed, TheConnectionIsClosedAtTheHangUp) {
    HalfClosingHost host("[ch1:12:Taro]sayonara\r\n");
    ASSERT_GT(host.port, 0);
    ASSERT_TRUE(launch_on(GetParam() + std::string(":127.0.0.1:") + std::to_string(host.port)));
    ASSERT_TRUE(wait_started());
    host.go = true;
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]sayonara"));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                            "the notice of the hang-up", 3s));
    EXPECT_TRUE(wait_until([&] { return host.closed.load(); }, 3s)) << "the program's end never came";
    EXPECT_TRUE(wait_until([&] { return sockets_of(program_pid()) == 0; }, 3s))
        << sockets_of(program_pid()) << " sockets left";
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, HalfClosed, ::testing::Values("telnet", "tcp"),
                         [](const auto& test) { return std::string(test.param); });

}  // namespace
}  // namespace e2e
