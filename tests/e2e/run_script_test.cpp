// scripts/run.sh as a user runs it: two demos at once, in two terminals,
// each talking to its own host.
#include <gtest/gtest.h>

#include <memory>

#include "e2e/drive_dir.h"
#include "e2e/harness.h"
#include "e2e/tmux_pane.h"

namespace e2e {
namespace {

constexpr const char* kEnded = "run.sh ended with";

struct Demo {
    DriveDir dir;  // the pane's working directory and its output log
    TmuxPane pane;
    bool start(std::string* error) {
        const std::string cmd = std::string("HARUMO_BUILD=") + shell_quote(HARUMO_BUILD_DIR) + " bash " +
                                shell_quote(std::string(HARUMO_SOURCE_DIR) + "/scripts/run.sh") +
                                "; echo \"" + kEnded + " $?\"; exec sleep 300";
        return pane.start(cmd, dir.dir(), dir.path("pane.out"), error);
    }
};

TEST(RunScript, TwoDemosAtOnceBothSeeTheirHost) {
    Demo demos[2];
    std::string error;
    for (Demo& d : demos) ASSERT_TRUE(d.start(&error)) << error;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("demo " + std::to_string(i + 1));
        TmuxPane& p = demos[i].pane;
        // The build may have to be brought up to date first.
        EXPECT_TRUE(wait_until([&] { return p.capture().find_row("へようこそ") > 0; }, 120s))
            << "the host's greeting never showed:\n" << p.capture().dump();
        EXPECT_EQ(p.capture().find_row("回線断"), 0) << p.capture().dump();
        // The demo starts with the mouse on.
        EXPECT_NE(demos[i].dir.read("pane.out").value_or("").find("\x1b[?1000h"), std::string::npos);
    }
    for (Demo& d : demos) {
        d.pane.send_keys("F10");
        ASSERT_TRUE(wait_until([&] { return d.pane.capture().find_row("確　認") > 0; }))
            << d.pane.capture().dump();
        d.pane.send_keys("Down");
        d.pane.send_keys("Enter");
        EXPECT_TRUE(wait_until([&] { return d.pane.capture().find_row(std::string(kEnded) + " 0") > 0; }, 10s))
            << d.pane.capture().dump();
    }
}

}  // namespace
}  // namespace e2e
