// A command as the line leaves nothing running: whatever it started in its
// session, even what ignores the hang-up or sits in a process group of its
// own, ends with the line, however the command or the program ends (a
// SIGKILL too).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "e2e/harness.h"
#include "support/session_processes.h"

namespace e2e {
namespace {

using test_support::children_of;
using test_support::live_in_session;
using test_support::pty_masters_of;
using test_support::session_gone_within;

enum class End { program_exits, command_ends, program_crashes, program_killed };

struct EndCase {
    const char* name;
    End end;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class ExecSession : public ProgramTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ExecSession, NothingOfTheCommandsSessionIsLeft) {
    const EndCase& c = GetParam();
    // Two children that ignore SIGHUP, the second in a process group of
    // its own; the command itself stays, or ends when the test says.
    Launch how;
    how.line = LineKind::none;
    how.port_setting = std::string("exec:echo $$ > cmd.sid; (trap \"\" HUP; exec sleep 300) & set -m;"
                                   " (trap \"\" HUP; exec sleep 300) & set +m; ") +
                       (c.end == End::command_ends ? "until [ -e ended ]; do sleep 0.1; done" : "exec sleep 300");
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_until([&] { return drive().exists("cmd.sid"); }));
    const pid_t sid = std::atoi(drive().read("cmd.sid").value_or("0").c_str());
    ASSERT_GT(sid, 0);
    ASSERT_TRUE(wait_until([&] { return live_in_session(sid).size() == 3; })) << "the command and its children";

    switch (c.end) {
    case End::program_exits:
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 0);
        break;
    case End::command_ends:
        ASSERT_TRUE(drive().write("ended", ""));
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                                "the notice of the hang-up", 5s));
        // Ended while the program goes on, not only when it ends.
        EXPECT_TRUE(session_gone_within(sid, 4000)) << live_in_session(sid).size() << " left";
        // Nor does the program keep the pty or the keeper (not even as a
        // zombie) meanwhile: it looks at the line while idle.
        EXPECT_TRUE(wait_until([&] { return children_of(program_pid()).empty(); }, 5s))
            << children_of(program_pid()).size() << " children left";
        EXPECT_EQ(pty_masters_of(program_pid()), 0);
        EXPECT_EQ(kill(program_pid(), 0), 0) << "the program still runs";
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 0);
        break;
    case End::program_crashes:
        ASSERT_EQ(kill(program_pid(), SIGSEGV), 0);
        ASSERT_TRUE(wait_ended());
        ASSERT_TRUE(exit_status().has_value());
        EXPECT_TRUE(WIFSIGNALED(*exit_status()) && WTERMSIG(*exit_status()) == SIGSEGV);
        break;
    case End::program_killed:  // nothing of the program runs after it
        ASSERT_EQ(kill(program_pid(), SIGKILL), 0);
        ASSERT_TRUE(wait_ended());
        break;
    }
    // The program may end before the 2 seconds a process is given to go.
    EXPECT_TRUE(session_gone_within(sid, 3500)) << live_in_session(sid).size() << " left";
}

const EndCase kEnds[] = {
    {"program_exits", End::program_exits},
    {"command_ends", End::command_ends},
    {"program_crashes", End::program_crashes},
    {"program_killed", End::program_killed},
};

INSTANTIATE_TEST_SUITE_P(Each, ExecSession, ::testing::ValuesIn(kEnds),
                         [](const auto& test) { return std::string(test.param.name); });

class ExecLineReopen : public ProgramTest {};

// A new speed from the settings reopens the line at once: the old command's
// session, with a child that ignores the hang-up, is still ending when the
// menu has closed, and is gone soon after, its keeper with it.
TEST_F(ExecLineReopen, TheOldSessionIsNotWaitedFor) {
    Launch how;
    how.line = LineKind::none;
    how.port_setting = "exec:echo $$ >> cmd.sid; (trap \"\" HUP TERM; exec sleep 340) & exec sleep 340";
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    auto sessions = [&] {
        std::vector<pid_t> out;
        std::istringstream in(drive().read("cmd.sid").value_or(""));
        for (long sid; in >> sid;) out.push_back((pid_t)sid);
        return out;
    };
    ASSERT_TRUE(wait_until([&] { return sessions().size() == 1; }));
    const pid_t old_sid = sessions()[0];
    // Both sleeps run once the child has set its trap.
    ASSERT_TRUE(wait_until([&] {
        int sleeping = 0;
        for (pid_t p : live_in_session(old_sid)) {
            std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "sleep") ++sleeping;
        }
        return sleeping == 2;
    }));

    pane().send_keys("F9");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("通信速度") > 0; }, "the settings menu"));
    for (int i = 0; i < 5; ++i) pane().send_keys("Down");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("親ソフトで設定") > 0; }, "the speed menu"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen(
        [](const ScreenGrid& g) { return g.find_row("親ソフトで設定") <= 0 && g.find_row("設定中") <= 0; },
        "the speed menu closed"));
    EXPECT_FALSE(live_in_session(old_sid).empty()) << "the reopening waited for the old session to end";
    ASSERT_TRUE(wait_until([&] { return sessions().size() == 2; })) << "the command started again";

    EXPECT_TRUE(session_gone_within(old_sid, 3500)) << live_in_session(old_sid).size() << " left";
    pane().send_keys("Escape");  // back to the conference, which looks at the line
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("環境変更") <= 0; }, "the settings closed"));
    EXPECT_TRUE(wait_until([&] { return children_of(program_pid()).size() == 1; }, 5s))
        << children_of(program_pid()).size() << " children: the new line's keeper alone";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(session_gone_within(sessions()[1], 3500)) << live_in_session(sessions()[1]).size() << " left";
}

}  // namespace
}  // namespace e2e
