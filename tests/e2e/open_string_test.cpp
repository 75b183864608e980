// A control string that a host leaves open (no BEL, no ST) must not take
// the lines after it: its line keeps its end, and the conversation that
// follows is shown and logged.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using OpenString = ProgramTest;

TEST_F(OpenString, LinesAfterAnOpenStringArrive) {
    Launch how;
    how.line = LineKind::raw;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());

    struct Case {
        const char* opener;  // the string left open
        const char* mark;    // the text of its lines
        const char* end;     // the line end that follows it
    };
    const Case cases[] = {
        {"\x1bPzz", "dcs", "\n"},         // DCS
        {"\x1b]0;title", "osc", "\r\n"},  // OSC
        {"\x1b_apc", "apc", "\r\n"},      // APC
    };
    std::string expected_log;
    for (const Case& c : cases) {
        const std::string a = std::string(c.mark) + "-before", b = std::string(c.mark) + "-next",
                          z = std::string(c.mark) + "-last";
        raw_line().send(a + c.opener + c.end + b + "\r\n" + z + "\r\n");
        EXPECT_TRUE(wait_screen(
            [&](const ScreenGrid& g) { return g.row_text(19) == a && g.row_text(20) == b && g.row_text(21) == z; },
            std::string("the three lines around the open ") + c.mark))
            << c.mark;
        expected_log += a + "\r\n" + b + "\r\n" + z + "\r\n";
    }

    ASSERT_TRUE(exit_through_menu());
    ASSERT_TRUE(wait_ended());
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_NE(log.find(expected_log), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
