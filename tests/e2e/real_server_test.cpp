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

bool row_is(const ScreenGrid& g, const std::string& text) {
    for (int row = 1; row <= 21; ++row)
        if (g.row_text(row) == text) return true;
    return false;
}

// The servers run without a locale of their own: a host whose users write
// Shift-JIS gives them none that would take their bytes for UTF-8.
const Strings kServerEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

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

    // From the first prompt to the shell's: the prompts shown before they
    // are answered, the password never in the clear.
    void log_in(bool asks_login) {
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
    }

    // The shell echoing and answering at once, its titles gone.
    void use_the_shell() {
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

        // Host text laid out as a terminal lays it out: a TAB to the next
        // eighth column, a progress line's returns, backspaces.
        pane().type("printf 'a\\tb\\n10%%\\r50%%\\r100%%\\nabc\\b\\bZ\\n'");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row_is(g, "aZc"); }, "the printed lines"));
        const ScreenGrid laid = screen();
        EXPECT_TRUE(row_is(laid, "a       b")) << "the TAB";
        EXPECT_TRUE(row_is(laid, "100%")) << "the progress line";
    }

    // A command whose answer is a word the command line itself does not
    // hold (the shell works it out), so that the answer is the shell's.
    void run_until_answered(const std::string& command, const std::string& answer, const std::string& what) {
        pane().type(command);
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([&](const ScreenGrid& g) { return row_is(g, answer); }, what));
    }

    // The control-character key, then a control key: it goes to the host at
    // once, past the input line, while the notice on row 22 says the key
    // is awaited.
    void send_control(const std::string& key) {
        pane().send_keys("C-v");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.row_text(22).find("制御文字") != std::string::npos; },
                             "the notice that the next key is awaited"));
        pane().send_keys(key);
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.row_text(22).find("制御文字") == std::string::npos; },
                             "the notice gone"));
    }

    // A loop that runs until it is interrupted stops at Ctrl+C through the
    // key, and cat ends at Ctrl+D: each time the shell answers again.
    void interrupt_a_loop_and_end_cat() {
        pane().type("while :; do echo tick; sleep 0.2; done");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.rows_containing("tick") >= 3; }, "the loop ticking"));
        ASSERT_NO_FATAL_FAILURE(send_control("C-c"));
        ASSERT_NO_FATAL_FAILURE(run_until_answered("echo after-$((6*7))", "after-42", "the shell back after the loop"));
        ASSERT_NO_FATAL_FAILURE(run_until_answered("echo again-$((6*7))", "again-42", "the shell answering again"));
        const ScreenGrid after = screen();
        int first = 0;
        for (int row = 1; row <= 21 && first == 0; ++row)
            if (after.row_text(row) == "after-42") first = row;
        for (int row = first; row <= 21; ++row) EXPECT_NE(after.row_text(row), "tick") << "a tick after the loop, row " << row;
        EXPECT_EQ(input_line(), "") << "the keys did not go into the input line";

        // The shell is past its line editing once "cat" says it starts: the
        // Ctrl+D reaches cat's terminal as its end of input.
        ASSERT_NO_FATAL_FAILURE(run_until_answered("echo cat-$((6*7)); cat; echo ended-$((6*7))", "cat-42",
                                                   "cat started"));
        ASSERT_NO_FATAL_FAILURE(send_control("C-d"));
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row_is(g, "ended-42"); }, "cat ended by Ctrl+D"));
    }

    // "exit": the hang-up with its notice and mark, the exit, and a log
    // without the password.
    void leave(const std::string& logged) {
        pane().type("exit");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                             "the notice of the hang-up"));
        ASSERT_TRUE(wait_for(mark_shown, "the mark of a missing line"));
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 0);
        EXPECT_FALSE(password_shown_) << "the password was on the screen";
        const std::string log = drive().read(todays_log()).value_or("");
        EXPECT_NE(log.find(logged), std::string::npos) << "the conversation is logged";
        EXPECT_EQ(log.find(password_), std::string::npos) << "the password reached the log";
    }

    void log_in_use_the_shell_and_leave(bool asks_login) {
        ASSERT_NO_FATAL_FAILURE(log_in(asks_login));
        ASSERT_NO_FATAL_FAILURE(use_the_shell());
        ASSERT_NO_FATAL_FAILURE(leave("\x93\xfa\x96\x7b\x8c\xea"));
        const std::string log = drive().read(todays_log()).value_or("");
        for (const char* laid : {"\r\na       b\r\n", "\r\n100%\r\n", "\r\naZc\r\n"})
            EXPECT_NE(log.find(laid), std::string::npos) << "the log as the screen shows it: " << laid;
    }

    void log_in_use_the_control_keys_and_leave(bool asks_login) {
        ASSERT_NO_FATAL_FAILURE(log_in(asks_login));
        ASSERT_NO_FATAL_FAILURE(interrupt_a_loop_and_end_cat());
        leave("ended-42");
    }

    // The servers, started for a test; what HARUMO_PORT0 is set to for
    // each, and whether it asks for the name first.
    std::string start_busybox_telnetd() {
        const std::string login = drive().path("login");
        EXPECT_EQ(symlink(program("busybox").c_str(), login.c_str()), 0);
        EXPECT_TRUE(drive().write("issue", ""));
        std::string why;
        if (!server_.start({program("busybox"), "telnetd", "-i", "-l", login, "-f", drive().path("issue")},
                           kServerEnvironment, drive().path("server.log"), &why)) {
            ADD_FAILURE() << why;
            return "";
        }
        return "telnet:127.0.0.1:" + std::to_string(server_.port());
    }
    std::string start_inetutils_telnetd() {
        std::string why;
        if (!server_.start({program("telnetd"), "-h"}, kServerEnvironment, drive().path("server.log"), &why)) {
            ADD_FAILURE() << why;
            return "";
        }
        return "telnet:127.0.0.1:" + std::to_string(server_.port());
    }
    // dropbear through OpenSSH's client on the command's pty; the host's
    // key is known beforehand.
    std::string start_dropbear_for_ssh() {
        const std::string key = drive().path("host_key");
        CommandResult made = run_command({program("dropbearkey"), "-t", "ed25519", "-f", key}, clean_environment());
        EXPECT_TRUE(made.exited_ok()) << made.out;
        std::string public_key;
        std::istringstream lines(made.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("ssh-ed25519 ", 0) == 0) public_key = line;
        std::string why;
        if (public_key.empty() || !server_.start({program("dropbear"), "-i", "-m", "-r", key}, kServerEnvironment,
                                                 drive().path("server.log"), &why)) {
            ADD_FAILURE() << made.out << why;
            return "";
        }
        const std::string port = std::to_string(server_.port());
        EXPECT_TRUE(drive().write("known_hosts", "[127.0.0.1]:" + port + " " + public_key + "\n"));
        return "exec:" + program("ssh") + " -F /dev/null -o UserKnownHostsFile=" + drive().path("known_hosts") +
               " -o StrictHostKeyChecking=yes -o PubkeyAuthentication=no"
               " -o PreferredAuthentications=password,keyboard-interactive -p " +
               port + " " + user_.name() + "@127.0.0.1";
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
    const std::string line = start_busybox_telnetd();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line));
    log_in_use_the_shell_and_leave(true);
}

// inetutils' telnetd with the system's login. Refused, its echo is left to
// chance: whether its terminal echoes after the login depends on whether
// it took the refusal before or after the login set the terminal up. So
// the host echoes here, as /ECHO_ON asks it to.
TEST_F(RealServer, InetutilsTelnetd) {
    const std::string line = start_inetutils_telnetd();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line, true));
    log_in_use_the_shell_and_leave(true);
}

TEST_F(RealServer, DropbearThroughSsh) {
    const std::string line = start_dropbear_for_ssh();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line));
    log_in_use_the_shell_and_leave(false);
}

// The control-character key on each: Ctrl+C reaches the remote shell's
// terminal as its interrupt, Ctrl+D as the end of input.
TEST_F(RealServer, ControlKeysOnBusyboxTelnetd) {
    const std::string line = start_busybox_telnetd();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line));
    log_in_use_the_control_keys_and_leave(true);
}

TEST_F(RealServer, ControlKeysOnInetutilsTelnetd) {
    const std::string line = start_inetutils_telnetd();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line, true));
    log_in_use_the_control_keys_and_leave(true);
}

TEST_F(RealServer, ControlKeysThroughSsh) {
    const std::string line = start_dropbear_for_ssh();
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(start_program(line));
    log_in_use_the_control_keys_and_leave(false);
}

}  // namespace
}  // namespace e2e
