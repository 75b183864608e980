// The line on a real terminal: a line taken by another program, a host that
// hangs up while nobody types, and Enter with no line.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using NoLine = ProgramTest;

// The lasting mark of a missing line: "回線断" reversed at row 23.

TEST_F(NoLine, AHangUpWhileIdleIsShownAndTheMarkStays) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    EXPECT_FALSE(mark_shown(screen()));
    host().command("hangup");
    // Nothing is typed: the program sees it while it waits.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                            "the notice of the hang-up", 3s));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return mark_shown(g) && g.find_row("回線が切断されました") == 0; },
                            "the mark after the notice", 3s));
    pane().type("not lost");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が無いため送信できません") > 0; },
                            "the notice that nothing can be sent"));
    ASSERT_TRUE(wait_screen([&](const ScreenGrid& g) { return input_line() == "not lost" && mark_shown(g); },
                            "the text kept in the input line"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(NoLine, ALineInUseShowsTheWholeReasonThenTheMark) {
    // The host's pty is taken by another program (here the test, alive,
    // with a lock file for the device) before the program starts.
    Launch how;
    how.before_start = [this](const std::string& device) {
        std::string name = device.substr(5);
        for (char& c : name)
            if (c == '/') c = '_';
        drive().write("LCK.." + name, std::to_string(getpid()) + "\n");
    };
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("は他のプログラムが使用中です") > 0; },
                            "the reason the line cannot be opened"));
    ScreenGrid g = screen();
    const std::string row = g.row_text(g.find_row("は他のプログラムが使用中です"));
    EXPECT_NE(row.find("回線 "), std::string::npos) << row;
    EXPECT_NE(row.find("使用中です (プロセス " + std::to_string(getpid()) + ")　"), std::string::npos)
        << "the reason is cut: " << row;
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line"));
    ASSERT_TRUE(exit_through_menu());
}

}  // namespace
}  // namespace e2e
