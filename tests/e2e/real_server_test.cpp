// The program against real servers no one here wrote, as a user meets
// them: busybox's telnetd and inetutils' telnetd over telnet, an ssh
// server through "exec:ssh". Each is started by the test on 127.0.0.1 at
// an ephemeral port, logs in a user the test makes, and gives it bash.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/real_servers.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The remote shell's prompt, and a title for the terminal's window before
// it, as shells send it on every prompt.
const char* const kBashProfile =
    "PS1='\\[\\e]0;harumo-title \\u@\\h: \\w\\a\\]prompt> '\n"
    "HISTFILE=/dev/null\n";
// Shift-JIS bytes pass through the line editor as they are.
const char* const kInputrc =
    "set input-meta on\n"
    "set output-meta on\n"
    "set convert-meta off\n";
const char* const kWord = "日本語テスト";

std::string random_password() {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string out = "Pw";
    for (int i = 0; i < 10; ++i) out += "abcdefghjkmnpqrstuvwxyz23456789"[(unsigned char)urandom.get() % 31];
    return out;
}

bool row_is(const ScreenGrid& g, const std::string& text) {
    for (int row = 1; row <= 21; ++row)
        if (g.row_text(row) == text) return true;
    return false;
}

// The servers run without a locale of their own: a host whose users write
// Shift-JIS gives them none that would take their bytes for UTF-8.
const Strings kServerEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

bool mark_shown(const ScreenGrid& g) { return g.text_at(23, 1, "回線断") == "回線断" && g.at(23, 1).reverse; }

class RealServer : public ProgramTest {
protected:
    static void SetUpTestSuite() { programs_ = real_server_programs(&why_); }

    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_FALSE(programs_.empty()) << why_;
        password_ = random_password();
        std::string why;
        ASSERT_TRUE(user_.make(password_, {{".bash_profile", kBashProfile}, {".inputrc", kInputrc}}, &why)) << why;
    }
    void TearDown() override {
        ProgramTest::TearDown();
        server_.stop();
        user_.remove();
    }

    const std::string& program(const char* name) { return programs_[name]; }

    // With host_echo, /ECHO_ON: the host is asked to echo what it is
    // sent, and the program takes that echo off the line.
    bool start_program(const std::string& port_setting, bool host_echo = false) {
        Launch how;
        how.line = LineKind::none;
        how.port_setting = port_setting;
        if (host_echo) how.env->set_word(env_offset::kEchoMode, 0);
        host_echo_ = host_echo;
        return launch(how);
    }

    // The screen, with a note whenever the password is on it.
    bool wait_for(const std::function<bool(const ScreenGrid&)>& pred, const std::string& what,
                  std::chrono::milliseconds timeout = 10s) {
        return wait_screen(
            [&](const ScreenGrid& g) {
                if (g.find_row(password_) > 0 || input_line().find(password_) != std::string::npos)
                    password_shown_ = true;
                return pred(g);
            },
            what, timeout);
    }

    // From the first prompt to the hang-up after "exit": the prompts shown
    // before they are answered, the password never in the clear, the shell
    // echoing and answering at once, its titles gone.
    void log_in_use_the_shell_and_leave(bool asks_login) {
        if (asks_login) {
            ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("login:") > 0; }, "the login prompt"));
            pane().type(user_.name());
            pane().send_keys("Enter");
        }
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("assword:") > 0; }, "the password prompt"));
        pane().type(password_);
        // All of it typed: as many characters in the input line, whatever it shows.
        ASSERT_TRUE(wait_for([&](const ScreenGrid&) { return input_line().size() == password_.size(); },
                             "the typed password, masked"));
        wait_for([](const ScreenGrid&) { return true; }, "the input line");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("prompt>") > 0; }, "the shell's prompt"));

        pane().type(std::string("echo ") + kWord);
        const Clock::time_point sent = Clock::now();
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row_is(g, kWord); }, "the answer within a second", 1s));
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent).count(), 1000);
        // The typed command after the prompt, once: the host's echo, or
        // with /ECHO_ON the line the echo was taken off for.
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row(std::string("prompt> echo ") + kWord) > 0; },
                             "the command after the prompt"));
        const ScreenGrid now = screen();
        EXPECT_EQ(now.rows_containing(std::string("echo ") + kWord), 1) << "the command shown twice";
        EXPECT_EQ(now.find_row("-title"), 0) << "a title's text";
        EXPECT_EQ(now.find_row("]0;"), 0) << "a title's start";

        pane().type("exit");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                             "the notice of the hang-up"));
        ASSERT_TRUE(wait_for(mark_shown, "the mark of a missing line"));
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 0);
        EXPECT_FALSE(password_shown_) << "the password was on the screen";
        const std::string log = drive().read(todays_log()).value_or("");
        EXPECT_NE(log.find("\x93\xfa\x96\x7b\x8c\xea"), std::string::npos) << "the conversation is logged";
        EXPECT_EQ(log.find(password_), std::string::npos) << "the password reached the log";
    }

    static std::map<std::string, std::string> programs_;
    static std::string why_;
    InetdServer server_;
    TestUser user_;
    std::string password_;
    bool password_shown_ = false;
    bool host_echo_ = false;
};

std::map<std::string, std::string> RealServer::programs_;
std::string RealServer::why_;

// busybox's telnetd with busybox's login.
TEST_F(RealServer, BusyboxTelnetd) {
    const std::string login = drive().path("login");
    ASSERT_EQ(symlink(program("busybox").c_str(), login.c_str()), 0);
    ASSERT_TRUE(drive().write("issue", ""));
    std::string why;
    ASSERT_TRUE(server_.start({program("busybox"), "telnetd", "-i", "-l", login, "-f", drive().path("issue")},
                              kServerEnvironment, drive().path("server.log"), &why))
        << why;
    ASSERT_TRUE(start_program("telnet:127.0.0.1:" + std::to_string(server_.port())));
    log_in_use_the_shell_and_leave(true);
}

// inetutils' telnetd with the system's login. Refused, its echo is left to
// chance: whether its terminal echoes after the login depends on whether
// it took the refusal before or after the login set the terminal up. So
// the host echoes here, as /ECHO_ON asks it to.
TEST_F(RealServer, InetutilsTelnetd) {
    std::string why;
    ASSERT_TRUE(server_.start({program("telnetd"), "-h"}, kServerEnvironment, drive().path("server.log"), &why))
        << why;
    ASSERT_TRUE(start_program("telnet:127.0.0.1:" + std::to_string(server_.port()), true));
    log_in_use_the_shell_and_leave(true);
}

// dropbear through OpenSSH's client on the command's pty; the host's key
// is known beforehand.
TEST_F(RealServer, DropbearThroughSsh) {
    const std::string key = drive().path("host_key");
    CommandResult made = run_command({program("dropbearkey"), "-t", "ed25519", "-f", key}, clean_environment());
    ASSERT_TRUE(made.exited_ok()) << made.out;
    std::string public_key;
    std::istringstream lines(made.out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("ssh-ed25519 ", 0) == 0) public_key = line;
    ASSERT_FALSE(public_key.empty()) << made.out;
    std::string why;
    ASSERT_TRUE(server_.start({program("dropbear"), "-i", "-m", "-r", key}, kServerEnvironment,
                              drive().path("server.log"), &why))
        << why;
    const std::string port = std::to_string(server_.port());
    ASSERT_TRUE(drive().write("known_hosts", "[127.0.0.1]:" + port + " " + public_key + "\n"));
    ASSERT_TRUE(start_program("exec:" + program("ssh") + " -F /dev/null -o UserKnownHostsFile=" +
                              drive().path("known_hosts") +
                              " -o StrictHostKeyChecking=yes -o PubkeyAuthentication=no"
                              " -o PreferredAuthentications=password,keyboard-interactive -p " +
                              port + " " + user_.name() + "@127.0.0.1"));
    log_in_use_the_shell_and_leave(false);
}

}  // namespace
}  // namespace e2e
