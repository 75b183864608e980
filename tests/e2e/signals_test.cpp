// Signals from outside: every one that would end the program goes through
// the orderly shut-down (settings saved, line and lock given back, terminal
// restored); a crash still gives back the terminal, the line and the lock.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

struct SignalCase {
    const char* name;
    int signal;
    bool crash;  // the program dies of it: no settings can be saved
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

// The modes of the line's device as the test's pty starts them: a fresh
// pty made raw, as RawLine makes it.
bool line_modes_as_found(termios* t) {
    int m = posix_openpt(O_RDWR | O_NOCTTY);
    if (m < 0 || grantpt(m) != 0 || unlockpt(m) != 0) return false;
    int s = open(ptsname(m), O_RDWR | O_NOCTTY);
    bool ok = s >= 0 && tcgetattr(s, t) == 0;
    if (ok) {
        cfmakeraw(t);
        ok = tcsetattr(s, TCSANOW, t) == 0 && tcgetattr(s, t) == 0;
    }
    if (s >= 0) close(s);
    close(m);
    return ok;
}

// The lock files in a directory.
int lock_files(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).rfind("LCK..", 0) == 0) ++n;
        closedir(d);
    }
    return n;
}

class SignalEnd : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalEnd, EverythingIsGivenBack) {
    const SignalCase& c = GetParam();
    termios found {};
    ASSERT_TRUE(line_modes_as_found(&found));
    Launch how;
    how.line = LineKind::raw;
    how.env.reset();  // a first run: CHAT.ENV exists afterwards only if it was saved
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(pane().alternate_screen());
    ASSERT_EQ(lock_files(drive().dir()), 1) << "the line is not locked while open";
    ASSERT_FALSE(drive().exists("CHAT.ENV"));
    // Lines that came just before: their log is still in the program's
    // buffer when the signal arrives.
    raw_line().send("[ch1:01:taro]the last but one\r\n[ch1:02:jiro]the very last\r\n");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21).find("the very last") != std::string::npos; },
                            "the last line"));

    ASSERT_EQ(kill(program_pid(), c.signal), 0);
    ASSERT_TRUE(wait_ended());

    EXPECT_FALSE(pane().alternate_screen()) << "the alternate screen is still on";
    EXPECT_EQ(pane().format("#{cursor_flag}"), "1") << "the cursor is hidden";
    EXPECT_TRUE(terminal_settings_restored()) << "the terminal's settings differ from those before the program";
    EXPECT_EQ(lock_files(drive().dir()), 0) << "the lock file is left behind";

    int fd = open(raw_line().slave().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios after {};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    close(fd);
    EXPECT_EQ(after.c_iflag, found.c_iflag);
    EXPECT_EQ(after.c_oflag, found.c_oflag);
    EXPECT_EQ(after.c_lflag, found.c_lflag);
    EXPECT_EQ(after.c_cflag, found.c_cflag) << "the line's modes are not put back";
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&found));

    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_NE(log.find("the last but one\r\n"), std::string::npos) << "the log lost a line:\n" << log;
    EXPECT_NE(log.find("the very last\r\n"), std::string::npos) << "the log lost the last line:\n" << log;

    if (c.crash) {
        EXPECT_EQ(exit_status(), 128 + c.signal) << "the program does not die of the signal";
    } else {
        EXPECT_EQ(exit_status(), 0);
        auto env = EnvRecord::read_file(drive().path("CHAT.ENV"));
        ASSERT_TRUE(env.has_value()) << "CHAT.ENV is not saved";
        EXPECT_EQ(env->size(), EnvRecord::kSize);
    }
}

const SignalCase kSignals[] = {
    {"sigterm", SIGTERM, false},     {"sighup", SIGHUP, false},       {"sigusr1", SIGUSR1, false},
    {"sigusr2", SIGUSR2, false},     {"sigalrm", SIGALRM, false},     {"sigxcpu", SIGXCPU, false},
    {"sigvtalrm", SIGVTALRM, false}, {"sigprof", SIGPROF, false},     {"sigrtmin", SIGRTMIN, false},
    {"sigrtmax", SIGRTMAX, false},   {"sigsegv", SIGSEGV, true},      {"sigabrt", SIGABRT, true},
    {"sigbus", SIGBUS, true},        {"sigfpe", SIGFPE, true},        {"sigill", SIGILL, true},
};

INSTANTIATE_TEST_SUITE_P(Each, SignalEnd, ::testing::ValuesIn(kSignals),
                         [](const auto& test) { return std::string(test.param.name); });

using Signals = ProgramTest;

// A file grown to its size limit must not kill the program: the write
// fails instead, and the program goes on.
TEST_F(Signals, FileSizeLimitSignalIsIgnored) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    ASSERT_EQ(kill(program_pid(), SIGXFSZ), 0);
    pane().type("still here");
    ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == "still here"; }, "the typed text"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

}  // namespace
}  // namespace e2e
