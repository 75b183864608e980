// Keypad Enter inside tmux, which sends it as LF (Ctrl+J) unless the keypad
// is in application mode: the program asks for that mode while it runs, so
// keypad Enter sends the line and Ctrl+J keeps its own binding.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/harness.h"

namespace e2e {
namespace {

using Keypad = ProgramTest;

std::string sample_key_file() {
    std::ifstream in(std::string(HARUMO_SOURCE_DIR) + "/data/CHAT3.KEY", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Keypad, KeypadEnterSendsTheLineAndCtrlJKeepsItsBinding) {
    Launch how;
    const std::string sample = sample_key_file();
    ASSERT_FALSE(sample.empty());
    how.key_file = sample + "^J   11\r\n";  // Ctrl+J clears the line
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    EXPECT_EQ(pane().format("#{keypad_flag}"), "1") << "the keypad is not in application mode";

    pane().type("abc");
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == "abc"; }, "\"abc\" typed"));
    pane().send_keys("C-j");
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line().empty(); }, "the line cleared by Ctrl+J"));
    EXPECT_FALSE(host().has_received("abc"));

    pane().type("hello");
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == "hello"; }, "\"hello\" typed"));
    pane().send_keys("KPEnter");
    ASSERT_TRUE(wait_host_received("hello"));

    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(pane().format("#{keypad_flag}"), "0") << "the keypad is left in application mode";
}

}  // namespace
}  // namespace e2e
