// A command on a pty as the line: the terminal it is given, the secret it
// reads, and the end of everything it started, on real ptys and processes.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line.h"
#include "platform/line/serial.h"
#include "support/session_processes.h"

namespace {

using test_support::children_of;
using test_support::live_in_session;
using test_support::pty_masters_of;
using test_support::session_gone_within;
using Clock = std::chrono::steady_clock;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Everything the command writes until it has written `until` (or 5 s).
std::string read_until(int fd, const std::string& until) {
    std::string got;
    Clock::time_point t0 = Clock::now();
    while (got.find(until) == std::string::npos && ms_since(t0) < 5000) {
        struct pollfd pf {fd, POLLIN, 0};
        if (poll(&pf, 1, 100) <= 0) continue;
        char buf[256];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;  // EIO: the command has gone
        got.append(buf, (size_t)n);
    }
    return got;
}

// The command's terminal: the modes a terminal starts with, 80 × 25, a
// TERM that promises plain text only, no colour promise of the program's
// own terminal, a session of its own.
TEST(ExecLine, TheCommandGetsATerminalAsATerminalEmulatorGivesIt) {
    setenv("COLORTERM", "truecolor", 1);
    setenv("COLUMNS", "132", 1);
    px::ExecCommand exec;
    std::string why;
    int fd = px::exec_start(
        "stty size; stty -a | tr ' ;' '\\n\\n' |"
        " grep -x -e icrnl -e icanon -e echo -e isig -e opost -e onlcr -e -iutf8 -e cs8;"
        "echo \"TERM=$TERM COLORTERM=${COLORTERM-unset} COLUMNS=${COLUMNS-unset}\";"
        "[ \"$(ps -o sid= -p $$)\" -eq $$ ] && echo own; echo end",
        exec, why);
    unsetenv("COLORTERM");
    unsetenv("COLUMNS");
    ASSERT_GE(fd, 0) << why;
    EXPECT_EQ(read_until(fd, "end\r\n"),
              "25 80\r\ncs8\r\nicrnl\r\n-iutf8\r\nopost\r\nonlcr\r\nisig\r\nicanon\r\necho\r\n"
              "TERM=dumb COLORTERM=unset COLUMNS=unset\r\nown\r\nend\r\n");
    ::close(fd);
    px::exec_end(exec);
}

// What the program sends is echoed by the terminal once, a carriage return
// as the end of a line, before the command answers; Shift-JIS passes both
// ways unchanged.
TEST(ExecLine, TheTerminalEchoesASentLineOnce) {
    px::ExecCommand exec;
    std::string why;
    int fd = px::exec_start("read -r l; printf '[%s]\\n' \"$l\"", exec, why);
    ASSERT_GE(fd, 0) << why;
    const std::string line = "\x82\xa0x\r";
    ASSERT_EQ(::write(fd, line.data(), line.size()), (ssize_t)line.size());
    EXPECT_EQ(read_until(fd, "]\r\n"), "\x82\xa0x\r\n[\x82\xa0x]\r\n");
    ::close(fd);
    px::exec_end(exec);
}

class ExecCommandLine : public ::testing::Test {
protected:
    void SetUp() override { px::line_reset(); }
    void TearDown() override {
        px::line_reset();
        unsetenv("HARUMO_PORT0");
    }
    bool open(const std::string& command) {
        setenv("HARUMO_PORT0", ("exec:" + command).c_str(), 1);
        serial::module_select_port(0);
        serial::module_set_speed(1200);
        serial::module_set_line_end_cr();
        return serial::module_open();
    }
    // What arrives until it holds `until`, at most 5 s.
    std::string receive_until(const std::string& until) {
        long long t0 = dos::ticks_ms();
        while (received.find(until) == std::string::npos && dos::ticks_ms() - t0 < 5000) {
            kbd::wait_input(50, true);
            while (serial::module_char_waiting()) received += (char)serial::module_get_byte();
        }
        return received;
    }
    // The command's session (its shell's pid), which it writes first.
    pid_t session() {
        std::string got = receive_until("\n");
        return (pid_t)std::atoi(got.c_str());
    }
    std::string received;
};

// The far end asks for a secret while its terminal reads a line without
// echoing it; raw input without echo (ssh, an editor) is not that.
TEST_F(ExecCommandLine, ASecretIsAskedWhileTheTerminalReadsLinesWithoutEcho) {
    struct Case {
        const char* modes;
        bool secret;
    } cases[] = {
        {"-echo", true},
        {"raw -echo", false},
        {"-icanon -echo", false},
        {"echo", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modes);
        received.clear();
        // The line sent is three bytes in every mode: a raw terminal passes
        // its carriage return as it is, which would never end a shell's read.
        ASSERT_TRUE(open(std::string("stty ") + c.modes +
                         "; echo asking; dd bs=1 count=3 >/dev/null 2>&1; stty sane; echo done; sleep 5"))
            << cp932::to_utf8(dos::io_error());
        ASSERT_NE(receive_until("asking").find("asking"), std::string::npos);
        EXPECT_EQ(serial::module_secret_asked(), c.secret);
        serial::module_send_line("pw");
        ASSERT_NE(receive_until("done").find("done"), std::string::npos) << "the line was not read";
        EXPECT_FALSE(serial::module_secret_asked()) << "after the line was read";
        serial::module_close();
        EXPECT_FALSE(serial::module_secret_asked()) << "without a line";
    }
}

// Ending the command ends its whole session: what ignores SIGHUP is killed
// 2 seconds later, also in a process group of its own (job control), and
// nothing waits once all of it is gone. The caller does not wait for any of
// it: the keeper is reaped at a look once it is done.
TEST(ExecLine, EndingEndsTheWholeSession) {
    struct Case {
        const char* command;
        long long at_least_ms, at_most_ms;
    } cases[] = {
        {"echo ready; sleep 30", 0, 1000},
        {"trap '' HUP; echo ready; sleep 30", 1900, 4000},
        {"(trap '' HUP; echo ready; exec sleep 30) & sleep 30", 1900, 4000},
        {"set -m; (trap '' HUP; echo ready; exec sleep 30) & set +m; sleep 30", 1900, 4000},
        {"setsid -f sleep 1; echo ready; sleep 30", 0, 1000},  // a session of its own is not the command's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        px::ExecCommand exec;
        std::string why;
        int fd = px::exec_start(c.command, exec, why);
        ASSERT_GE(fd, 0) << why;
        const pid_t sid = exec.command, keeper = exec.keeper;
        // Printed once what ignores the hang-up has set its trap.
        ASSERT_NE(read_until(fd, "ready").find("ready"), std::string::npos);
        EXPECT_FALSE(px::exec_ended(exec));
        ::close(fd);
        Clock::time_point t0 = Clock::now();
        px::exec_end(exec);
        EXPECT_LE(ms_since(t0), 1000) << "the caller waited for the session";
        EXPECT_TRUE(session_gone_within(sid, (int)c.at_most_ms)) << live_in_session(sid).size() << " left";
        EXPECT_GE(ms_since(t0), c.at_least_ms);
        while (kill(keeper, 0) == 0 && ms_since(t0) < c.at_most_ms + 3000) {
            px::exec_reap();
            usleep(20000);
        }
        EXPECT_NE(kill(keeper, 0), 0) << "the keeper not reaped";
        EXPECT_NE(kill(sid, 0), 0) << "the command not reaped";
    }
}

// A command that ends by itself is a hang-up; what it left running in its
// session is hung up with it and killed 2 seconds later if it stays, while
// the line is still open.
TEST_F(ExecCommandLine, WhatAnEndedCommandLeftIsEndedWithIt) {
    ASSERT_TRUE(open("echo $$; (trap '' HUP; exec sleep 30) & sleep 30 & echo started"))
        << cp932::to_utf8(dos::io_error());
    const pid_t sid = session();
    ASSERT_GT(sid, 0);
    receive_until("started");
    long long t0 = dos::ticks_ms();
    while (!serial::hung_up() && dos::ticks_ms() - t0 < 5000) {
        kbd::wait_input(50, true);
        serial::module_char_waiting();
    }
    ASSERT_TRUE(serial::hung_up());
    // The program looks at the line now and then while it waits.
    t0 = dos::ticks_ms();
    while (!live_in_session(sid).empty() && dos::ticks_ms() - t0 < 5000) {
        kbd::wait_input(100, true);
        serial::module_char_waiting();
    }
    EXPECT_EQ(live_in_session(sid), std::vector<pid_t>{});
    EXPECT_LE(dos::ticks_ms() - t0, 4000);
    // Nor are its pty and its keeper kept until the line closes.
    t0 = dos::ticks_ms();
    while ((pty_masters_of(getpid()) > 0 || !children_of(getpid()).empty()) && dos::ticks_ms() - t0 < 5000) {
        kbd::wait_input(100, true);
        serial::module_char_waiting();
    }
    EXPECT_EQ(pty_masters_of(getpid()), 0);
    EXPECT_EQ(children_of(getpid()), std::vector<pid_t>{}) << "a keeper not reaped";
    EXPECT_NE(kill(sid, 0), 0) << "not reaped";
    EXPECT_TRUE(serial::hung_up());
    EXPECT_FALSE(serial::module_char_waiting());
    serial::module_close();
}

// Opening the line again (another speed) does not wait for the old
// command's session to end, even with something in it that ignores the
// hang-up; that session still ends, and its keeper is reaped at a look.
TEST_F(ExecCommandLine, ReopeningDoesNotWaitForTheOldSession) {
    const std::string command = "echo $$; (trap '' HUP TERM; exec sleep 340) & exec sleep 340";
    ASSERT_TRUE(open(command)) << cp932::to_utf8(dos::io_error());
    const pid_t sid = session();
    ASSERT_GT(sid, 0);
    // Both are sleeps once the child has set its trap.
    auto sleeping = [&] {
        int n = 0;
        for (pid_t p : live_in_session(sid)) {
            std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "sleep") ++n;
        }
        return n;
    };
    long long t0 = dos::ticks_ms();
    while (sleeping() < 2 && dos::ticks_ms() - t0 < 5000) usleep(20000);
    ASSERT_EQ(sleeping(), 2);

    t0 = dos::ticks_ms();
    ASSERT_TRUE(open(command)) << cp932::to_utf8(dos::io_error());
    EXPECT_LE(dos::ticks_ms() - t0, 1000) << "the reopening waited for the old session";
    received.clear();
    const pid_t new_sid = session();
    EXPECT_GT(new_sid, 0);
    EXPECT_NE(new_sid, sid);

    // The looks at the new line reap the old keeper once it is done.
    t0 = dos::ticks_ms();
    while ((!live_in_session(sid).empty() || children_of(getpid()).size() > 1) && dos::ticks_ms() - t0 < 6000) {
        kbd::wait_input(100, true);
        serial::module_char_waiting();
    }
    EXPECT_EQ(live_in_session(sid), std::vector<pid_t>{});
    EXPECT_EQ(children_of(getpid()).size(), 1u) << "the new line's keeper alone";
    EXPECT_FALSE(serial::hung_up());
}

// The program asks from its crash handler, or is gone without a word (a
// SIGKILL): the keeper ends the session all the same.
TEST(ExecLine, TheSessionEndsWhenTheProgramCannotWait) {
    for (bool asked : {true, false}) {
        SCOPED_TRACE(asked ? "asked from a crash handler" : "the program gone");
        px::ExecCommand exec;
        std::string why;
        int fd = px::exec_start(
            "(trap '' HUP; echo job ready; exec sleep 30) & trap '' HUP; echo shell ready; sleep 30", exec, why);
        ASSERT_GE(fd, 0) << why;
        // Both have set their traps, in either order.
        std::string ready = read_until(fd, "shell ready");
        if (ready.find("job ready") == std::string::npos) ready += read_until(fd, "job ready");
        ASSERT_NE(ready.find("shell ready"), std::string::npos) << ready;
        ASSERT_NE(ready.find("job ready"), std::string::npos) << ready;
        if (asked) px::exec_end_now(exec.control);
        else ::close(exec.control);
        EXPECT_TRUE(session_gone_within(exec.command, 3500)) << live_in_session(exec.command).size() << " left";
        ::close(fd);
        int status = 0;
        EXPECT_EQ(waitpid(exec.keeper, &status, 0), exec.keeper);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

}  // namespace
