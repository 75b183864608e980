// A command's terminal as the program sees it: a command that turns its
// echo off to read a line is reading a secret, whatever its prompt says.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using ExecTerminal = ProgramTest;

TEST_F(ExecTerminal, ALineReadWithoutEchoIsTypedMasked) {
    Launch how;
    how.line = LineKind::none;
    how.port_setting =
        "exec:stty -echo; printf 'code> '; read -r got; stty echo; echo; echo \"got ${#got} characters\"; "
        "read -r more; echo \"then $more\"; sleep 30";
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("code>") > 0; }, "the prompt"));
    pane().type("zq7secret");
    // All of it typed: nine characters in the input line, whatever they show.
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line().size() == 9; }, "the typed text"));
    EXPECT_EQ(screen().find_row("zq7secret"), 0) << "shown in the clear";
    EXPECT_EQ(input_line().find("zq7"), std::string::npos) << input_line();
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("got 9 characters") > 0; }, "the answer"));
    // With the echo back on, a line is typed as always.
    pane().type("visible");
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == "visible"; }, "the next line in the clear"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("then visible") > 0; }, "its answer"));
    EXPECT_EQ(screen().find_row("zq7secret"), 0);
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(drive().read(todays_log()).value_or("").find("zq7secret"), std::string::npos);
}

}  // namespace
}  // namespace e2e
