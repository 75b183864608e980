// scripts/run.sh with HARUMO_DEMO_LINE=telnet: the demo over telnet on the
// loopback address.
#include <gtest/gtest.h>

#include "e2e/drive_dir.h"
#include "e2e/harness.h"
#include "e2e/tmux_pane.h"

namespace e2e {
namespace {

constexpr const char* kEnded = "run.sh ended with";

// run.sh in the pane with HARUMO_DEMO_LINE set; afterwards the pane says
// how it ended.
bool start_demo(TmuxPane& pane, const DriveDir& dir, const std::string& demo_line, std::string* error) {
    const std::string cmd = "HARUMO_DEMO_LINE=" + demo_line + " HARUMO_BUILD=" + shell_quote(HARUMO_BUILD_DIR) +
                            " bash " + shell_quote(std::string(HARUMO_SOURCE_DIR) + "/scripts/run.sh") +
                            "; echo \"" + kEnded + " $?\"; exec sleep 300";
    return pane.start(cmd, dir.dir(), dir.path("pane.out"), error);
}

TEST(RunScriptTelnet, TheDemoTalksOverTelnet) {
    DriveDir dir;
    TmuxPane pane;
    std::string error;
    ASSERT_TRUE(start_demo(pane, dir, "telnet", &error)) << error;
    // The build may have to be brought up to date first.
    ASSERT_TRUE(wait_until([&] { return pane.capture().find_row("へようこそ") > 0; }, 120s))
        << "the host's greeting never showed:\n" << pane.capture().dump();
    EXPECT_EQ(pane.capture().find_row("回線断"), 0) << pane.capture().dump();
    pane.send_keys("F10");
    ASSERT_TRUE(wait_until([&] { return pane.capture().find_row("確　認") > 0; })) << pane.capture().dump();
    pane.send_keys("Down");
    pane.send_keys("Enter");
    EXPECT_TRUE(wait_until([&] { return pane.capture().find_row(std::string(kEnded) + " 0") > 0; }, 10s))
        << pane.capture().dump();
}

// Anything else is refused before a demo starts.
TEST(RunScriptTelnet, AnUnknownDemoLineIsRefused) {
    DriveDir dir;
    TmuxPane pane;
    std::string error;
    ASSERT_TRUE(start_demo(pane, dir, "serial", &error)) << error;
    EXPECT_TRUE(wait_until([&] { return pane.capture().find_row(std::string(kEnded) + " 2") > 0; }, 120s))
        << pane.capture().dump();
    EXPECT_GT(pane.capture().find_row("HARUMO_DEMO_LINE is pty or telnet"), 0) << pane.capture().dump();
}

}  // namespace
}  // namespace e2e
