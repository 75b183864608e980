// The elapsed time in the top right corner, read off the pane while the
// program waits for keys: it goes up one second at a time, each value
// shown for about a second.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

// hh:mm:ss as seconds; -1 when the text is not a time.
int seconds_of(const std::string& hms) {
    int h = 0, m = 0, s = 0;
    char tail = 0;
    if (hms.size() != 8 || std::sscanf(hms.c_str(), "%2d:%2d:%2d%c", &h, &m, &s, &tail) != 3) return -1;
    return h * 3600 + m * 60 + s;
}

using Clock = ProgramTest;

TEST_F(Clock, ElapsedTimeStepsOneSecondAtATime) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return seconds_of(g.slice(1, 73, 8)) >= 0; },
                            "the elapsed time on row 1"));
    // Each value the display takes, with when it was first seen.
    struct Shown {
        int seconds;
        std::chrono::steady_clock::time_point first_seen;
    };
    std::vector<Shown> shown;
    const auto until = std::chrono::steady_clock::now() + 6s;
    while (std::chrono::steady_clock::now() < until) {
        const std::string text = screen().slice(1, 73, 8);
        const int s = seconds_of(text);
        ASSERT_GE(s, 0) << "row 1 shows \"" << text << "\"";
        if (shown.empty() || shown.back().seconds != s) shown.push_back({s, std::chrono::steady_clock::now()});
    }
    std::string seen;
    for (const Shown& v : shown)
        seen += " " + std::to_string(v.seconds) + "@" +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(v.first_seen - shown[0].first_seen).count());
    SCOPED_TRACE("seen (seconds@ms):" + seen);
    ASSERT_GE(shown.size(), 4u) << "the display did not move";
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i].seconds, shown[i - 1].seconds + 1) << "after " << shown[i - 1].seconds << " s";
    // The first and last values were not seen whole: only those between.
    for (size_t i = 1; i + 1 < shown.size(); ++i) {
        const auto held = shown[i + 1].first_seen - shown[i].first_seen;
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(held).count(), 1100)
            << shown[i].seconds << " s was shown too long";
    }
}

}  // namespace
}  // namespace e2e
