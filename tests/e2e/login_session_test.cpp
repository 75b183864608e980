// Sessions that last, against busybox's telnetd: a login script that logs
// in with a password asked once (or taken from a command), the reconnect
// after the server went away and came back, and the rules that keep the
// program from reconnecting (a logout, a refused password, Esc).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/harness.h"
#include "e2e/real_servers.h"

namespace e2e {
namespace {

// Each login says which it is: "welcome-1", "welcome-2", ...
const char* const kBashProfile =
    "PS1='prompt> '\n"
    "HISTFILE=/dev/null\n"
    "n=$(( $(cat ~/logins 2>/dev/null || echo 0) + 1 )); echo $n > ~/logins; echo welcome-$n\n";
const Strings kServerEnvironment = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};

bool row23_has(const ScreenGrid& g, const std::string& text) { return g.row_text(23).find(text) != std::string::npos; }

// Files under dir holding needle, by name.
std::string files_holding(const std::string& dir, const std::string& needle) {
    std::string found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (bytes.str().find(needle) != std::string::npos) found += entry.path().string() + " ";
    }
    return found;
}

class LoginSession : public ProgramTest {
protected:
    static void SetUpTestSuite() { programs_ = real_server_programs(&why_); }

    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_FALSE(programs_.empty()) << why_;
        password_ = random_password();
        std::string why;
        ASSERT_TRUE(user_.make(password_, {{".bash_profile", kBashProfile}}, &why)) << why;
        ASSERT_TRUE(secrets_.ok());
        login_ = drive().path("login");
        ASSERT_EQ(symlink(programs_["busybox"].c_str(), login_.c_str()), 0);
        ASSERT_TRUE(drive().write("issue", ""));
        ASSERT_TRUE(drive().write("bbs.login", "; busybox telnetd: user name, then password\n"
                                               "secret bbs\n"
                                               "wait \"login:\" 10\n"
                                               "send \"" + user_.name() + "\"\n"
                                               "wait \"Password:\" 10\n"
                                               "send \"{bbs}\"\n"
                                               "wait \"prompt> \" 10\n"));
    }
    void TearDown() override {
        ProgramTest::TearDown();
        server_.stop();
        user_.remove();
    }

    bool start_server(int at_port = 0) {
        std::string why;
        const bool ok = server_.start({programs_["busybox"], "telnetd", "-i", "-l", login_, "-f", drive().path("issue")},
                                      kServerEnvironment, drive().path("server.log"), &why, at_port);
        if (!ok) ADD_FAILURE() << why;
        return ok;
    }

    // The program on the server's port with the script; setup adds to the
    // environment (a secret's command).
    bool start_program(const std::string& setup = "") {
        Launch how;
        how.line = LineKind::none;
        how.port_setting = "telnet:127.0.0.1:" + std::to_string(server_.port());
        how.shell_setup = "HARUMO_LOGIN0=" + drive().path("bbs.login") + "; export HARUMO_LOGIN0; " + setup;
        return launch(how);
    }

    // The screen, with notes whenever the password or the question for it
    // is on it.
    bool wait_for(const std::function<bool(const ScreenGrid&)>& pred, const std::string& what,
                  std::chrono::milliseconds timeout = 15s) {
        return wait_screen(
            [&](const ScreenGrid& g) {
                if (g.find_row(password_) > 0) password_shown_ = true;
                if (g.find_row("パスワード(bbs)＞") > 0) ++questions_seen_;
                return pred(g);
            },
            what, timeout);
    }

    // A command to the shell, and its answer on the screen. (A line the
    // user sends shortly before the host closes makes that a logout: the
    // server is stopped only before any is sent.)
    void shell_answers(const std::string& word) {
        pane().type("echo " + word + "-$((6*7))");
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_for([&](const ScreenGrid& g) { return g.find_row(word + "-42") > 0; }, "the shell's answer"));
    }

    // The shell of the next login has shown its prompt.
    void logged_in_by_itself() {
        const std::string welcome = "welcome-" + std::to_string(++logins_);
        ASSERT_TRUE(wait_for(
            [&](const ScreenGrid& g) {
                const int at = g.find_row(welcome);
                return at > 0 && at < 21 && g.row_text(21) == "prompt>";
            },
            "the shell's prompt after " + welcome));
    }

    void password_nowhere() {
        EXPECT_FALSE(password_shown_) << "the password was on the screen";
        EXPECT_EQ(files_holding(drive().dir(), password_), "") << "the password reached a file";
    }

    static std::map<std::string, std::string> programs_;
    static std::string why_;
    InetdServer server_;
    TestUser user_;
    DriveDir secrets_;  // outside the program's directory
    std::string login_, password_;
    bool password_shown_ = false;
    int questions_seen_ = 0;
    int logins_ = 0;
};

std::map<std::string, std::string> LoginSession::programs_;
std::string LoginSession::why_;

// The password asked once, the server gone and back: the program
// reconnects and logs in again by itself. The user's own "exit" is a
// logout, not followed by a reconnect; the reconnect key opens it again.
TEST_F(LoginSession, AskedOnceThenReconnectsAndLogsInAgainByItself) {
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(start_program());
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.text_at(22, 1, "パスワード(bbs)＞") == "パスワード(bbs)＞"; },
                         "the question for the secret"));
    pane().type(password_);
    ASSERT_TRUE(wait_for([&](const ScreenGrid& g) { return g.row_text(22).find(std::string(password_.size(), '*')) !=
                                                            std::string::npos; },
                         "the typed password, masked"));
    pane().send_keys("Enter");
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    questions_seen_ = 0;

    const int port = server_.port();
    server_.stop();
    ASSERT_TRUE(wait_for(mark_shown, "the mark of the hang-up"));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "相手が切断しました"); },
                         "the reason beside the mark"));
    ASSERT_TRUE(start_server(port));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("再接続しました") > 0; }, "the reconnect's notice",
                         40s));
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    EXPECT_EQ(questions_seen_, 0) << "the password was asked again";
    ASSERT_NO_FATAL_FAILURE(shell_answers("again"));

    pane().type("exit");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return mark_shown(g) && row23_has(g, "再接続しません"); },
                         "no reconnect after the logout"));
    pane().send_keys("S-F10");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("再接続しました") > 0; }, "the reconnect key"));
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    EXPECT_EQ(questions_seen_, 0) << "the password was asked again";
    ASSERT_NO_FATAL_FAILURE(shell_answers("third"));

    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    password_nowhere();
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_NE(log.find("third-42"), std::string::npos) << "the conversation is logged";
}

// The secret from its command (standing for a password manager): nothing
// asked. Esc stops the count down once the server has gone; the
// reconnect key then opens the line, and the script logs in again.
TEST_F(LoginSession, SecretFromACommandAndEscStopsTheCountDown) {
    ASSERT_TRUE(secrets_.write("pass.sh", "#!/bin/sh\necho '" + password_ + "'\n"));
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(start_program("HARUMO_SECRET_bbs='sh " + secrets_.path("pass.sh") + "'; export HARUMO_SECRET_bbs"));
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    EXPECT_EQ(questions_seen_, 0) << "the password was asked although its command gives it";

    const int port = server_.port();
    server_.stop();
    // The tries fail while the server is away: the count down grows.
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "再接続 2/10 まで"); }, "the second count down",
                         20s));
    pane().send_keys("Escape");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "再接続を中止しました"); },
                         "the count down stopped"));
    ASSERT_TRUE(start_server(port));
    pane().send_keys("S-F10");
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    EXPECT_EQ(questions_seen_, 0);
    ASSERT_NO_FATAL_FAILURE(shell_answers("again"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    password_nowhere();
}

// A wrong password stops the script (login asks again) and with it the
// reconnecting, with the reason on row 23; a secret's command that fails
// is a notice and the user goes on by hand.
TEST_F(LoginSession, AWrongPasswordStopsScriptAndReconnecting) {
    ASSERT_TRUE(secrets_.write("wrong.sh", "#!/bin/sh\necho not-the-password\n"));
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(start_program("HARUMO_SECRET_bbs='sh " + secrets_.path("wrong.sh") + "'; export HARUMO_SECRET_bbs"));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "ホストがパスワードを受け付けません"); },
                         "the refusal on row 23", 20s));
    const int port = server_.port();
    server_.stop();
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return mark_shown(g) && row23_has(g, "再接続しません"); },
                         "no reconnect after the refusal"));
    ASSERT_TRUE(start_server(port));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "再接続しません"); }, "still none", 3s));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(LoginSession, AFailingSecretCommandIsANotice) {
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(start_program("HARUMO_SECRET_bbs='exit 3'; export HARUMO_SECRET_bbs"));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return row23_has(g, "パスワード(bbs)のコマンドが失敗しました"); },
                         "the command's failure on row 23"));
    // The script stopped; the user logs in by hand.
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("login:") > 0; }, "the login prompt"));
    pane().type(user_.name());
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("assword:") > 0; }, "the password prompt"));
    pane().type(password_);
    pane().send_keys("Enter");
    ASSERT_NO_FATAL_FAILURE(logged_in_by_itself());
    ASSERT_NO_FATAL_FAILURE(shell_answers("by-hand"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// The settings dialog open while the line reconnects does not hold it: the
// host's text is there when the dialog closes.
TEST_F(LoginSession, TheSettingsDialogDoesNotHoldAReconnect) {
    ASSERT_TRUE(drive().write("bbs.login", "wait \"login:\" 10\n"));
    ASSERT_TRUE(start_server());
    ASSERT_TRUE(start_program());
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("login:") > 0; }, "the login prompt"));
    const int port = server_.port();
    server_.stop();
    ASSERT_TRUE(wait_for(mark_shown, "the mark of the hang-up"));
    pane().send_keys("F9");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("通信速度") > 0; }, "the settings menu"));
    ASSERT_TRUE(start_server(port));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("再接続しました") > 0; },
                         "the reconnect's notice over the menu", 20s));
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.find_row("通信速度") > 0; }, "the menu still open"));
    pane().send_keys("Escape");
    ASSERT_TRUE(wait_for([](const ScreenGrid& g) { return g.rows_containing("login:") >= 2 && !mark_shown(g); },
                         "the new session's text once the menu is closed", 3s));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// A connection's time limit runs out while a menu is open: its notice comes
// over the menu. The host is a listener whose queue is full, so that a
// connection to it is never answered.
class ConnectionUnderAMenu : public ProgramTest {};

TEST_F(ConnectionUnderAMenu, TheTimeLimitHolds) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    int fillers[2];
    for (int& f : fillers) {
        f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr*>(&a), len);
    }
    Launch how;
    how.line = LineKind::none;
    how.port_setting = "telnet:127.0.0.1:" + std::to_string(ntohs(a.sin_port));
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.text_at(23, 1, "接続中") == "接続中"; },
                              "the connection being made"));
    pane().send_keys("F9");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("通信速度") > 0; }, "the settings menu"));
    ASSERT_TRUE(wait_screen(
        [](const ScreenGrid& g) { return g.find_row("に接続できません") > 0 && g.find_row("通信速度") > 0; },
        "the connection's failure over the menu", 15s));
    for (int f : fillers) close(f);
    close(listener);
}

}  // namespace
}  // namespace e2e
