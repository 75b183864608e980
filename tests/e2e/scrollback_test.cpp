// The scroll-back and the help in the running program, by key and by the
// mouse wheel as the terminal reports it (xterm's SGR mouse mode).
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

// A notch of the wheel at a cell, as the terminal reports it.
std::string wheel(bool up, int row, int col) {
    return std::string("\x1b[<") + (up ? "64;" : "65;") + std::to_string(col) + ";" + std::to_string(row) + "M";
}

class ScrollBack : public ProgramTest {
protected:
    bool launch_with_mouse() {
        Launch how;
        how.env->set_word(env_offset::kUseMouse, 1);
        return launch(how) && wait_started();
    }
    // Host lines "行01" .. "行NN", the last of them on row 21.
    bool host_lines(int count) {
        for (int i = 1; i <= count; ++i) host().command("send " + line(i));
        return wait_screen([&](const ScreenGrid& g) { return g.row_text(21) == line(count); }, "the last host line");
    }
    static std::string line(int i) { return std::string("行") + (i < 10 ? "0" : "") + std::to_string(i); }
    bool top_is(const std::string& text) {
        return wait_screen([&](const ScreenGrid& g) { return g.row_text(1) == text; }, "\"" + text + "\" on row 1");
    }
};

// With a few lines received, the start of the scroll-back is the first of
// them, not the never-written records of the store.
TEST_F(ScrollBack, HomeShowsTheFirstOfFiveLines) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(host_lines(5));
    pane().send_keys("PPage");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.at(15, 1).text == "─"; }, "the view's separator"));
    pane().send_keys("Home");
    ASSERT_TRUE(top_is(line(1)));
    ScreenGrid g = screen();
    for (int r = 2; r <= 5; ++r) EXPECT_EQ(g.row_text(r), line(r)) << g.dump();
}

// A notch up over the conversation opens the scroll-back where the stream
// was; each further notch goes three lines, up or down.
TEST_F(ScrollBack, WheelOpensAndScrollsTheScrollBack) {
    ASSERT_TRUE(launch_with_mouse());
    ASSERT_TRUE(host_lines(30));
    pane().send_bytes(wheel(true, 10, 40));
    ASSERT_TRUE(top_is(line(10)));   // rows 1 to 21 held lines 10 to 30
    pane().send_bytes(wheel(true, 10, 40));
    ASSERT_TRUE(top_is(line(7)));
    pane().send_bytes(wheel(true, 3, 40) + wheel(true, 3, 40));
    ASSERT_TRUE(top_is(line(1)));
    pane().send_bytes(wheel(false, 18, 40));
    ASSERT_TRUE(top_is(line(4)));
}

// The help (F1) moves three of its lines a notch.
TEST_F(ScrollBack, WheelScrollsTheHelp) {
    ASSERT_TRUE(launch_with_mouse());
    pane().send_keys("F1");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("ハルモ  ヘルプ") == 1; }, "the help"));
    const std::string fourth = screen().row_text(4);
    pane().send_bytes(wheel(false, 5, 40));
    ASSERT_TRUE(top_is(fourth)) << screen().dump();
    pane().send_bytes(wheel(true, 5, 40));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("ハルモ  ヘルプ") == 1; }, "the help's start"));
}

}  // namespace
}  // namespace e2e
