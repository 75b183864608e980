// The program in a TinyMUX game, as a player of today meets one: a fresh
// game on 127.0.0.1, the program's character and two other players made
// at its welcome screen, the other two driven by the test (one of them
// speaking UTF-8, Japanese included). The program logs in with "connect",
// hears the others say, pose and page, talks back, and leaves with QUIT.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string_view>
#include <vector>

#include "e2e/harness.h"
#include "e2e/real_servers.h"
#include "e2e/tinymux.h"

namespace e2e {
namespace {

constexpr const char* kMe = "Harumo";
constexpr const char* kKenji = "Kenji";  // speaks UTF-8
constexpr const char* kAnn = "Ann";      // speaks ASCII
constexpr const char* kPassword = "mux-pw-42";

bool row_is(const ScreenGrid& g, std::string_view text) {
    for (int row = 1; row <= 21; ++row)
        if (g.row_text(row) == text) return true;
    return false;
}

// A row of the conversation holding the pieces in this order.
bool row_has(const ScreenGrid& g, const std::vector<std::string>& pieces) {
    for (int row = 1; row <= 21; ++row) {
        const std::string text = g.row_text(row);
        size_t at = 0;
        bool all = true;
        for (const std::string& p : pieces) {
            at = text.find(p, at);
            if (at == std::string::npos) {
                all = false;
                break;
            }
            at += p.size();
        }
        if (all) return true;
    }
    return false;
}

// Lines of a log equal to text (its line ends taken off).
int lines_equal(const std::string& log, const std::string& text) {
    int n = 0;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == text) ++n;
        start = end + 1;
    }
    return n;
}

class TinyMuxGame : public ProgramTest {
protected:
    static void SetUpTestSuite() {
        programs_ = real_server_programs(&why_);
        if (programs_.empty()) return;
        game_ = new MuxGame;
        if (!game_->start(programs_["netmux"], programs_["tinymux_game"], &why_)) return;
        for (const char* name : {kMe, kKenji, kAnn})
            if (!game_->create_character(name, kPassword, &why_)) return;
        ready_ = true;
    }
    static void TearDownTestSuite() {
        delete game_;
        game_ = nullptr;
    }

    void SetUp() override {
        ProgramTest::SetUp();
        ASSERT_TRUE(ready_) << why_ << (game_ ? "\nthe server's log:\n" + game_->log() : "");
        std::string why;
        ASSERT_TRUE(kenji_.connect(game_->port(), true, &why)) << why;
        ASSERT_TRUE(kenji_.log_in(kKenji, kPassword, &why)) << why;
        ASSERT_TRUE(ann_.connect(game_->port(), false, &why)) << why;
        ASSERT_TRUE(ann_.log_in(kAnn, kPassword, &why)) << why;
    }
    void TearDown() override {
        const bool failed = HasFailure();
        ProgramTest::TearDown();
        if (failed && game_) {
            std::printf("======== Kenji received:\n%s\n======== Ann received:\n%s\n======== the server's log:\n%s\n",
                        kenji_.received().c_str(), ann_.received().c_str(), game_->log().c_str());
            game_->keep();
        }
        kenji_.close();
        ann_.close();
    }

    std::string address() { return "127.0.0.1:" + std::to_string(game_->port()); }

    bool start_program(const std::string& port_setting, bool utf8) {
        Launch how;
        how.line = LineKind::none;
        how.port_setting = port_setting;
        if (utf8) how.shell_setup = "HARUMO_CODE0=utf-8; export HARUMO_CODE0";
        return launch(how);
    }

    // Types a line into the input line and sends it.
    void type_line(const std::string& text) {
        pane().type(text);
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == text; },
                                "\"" + text + "\" in the input line"));
        pane().send_keys("Enter");
    }

    // From the welcome screen (which comes before the start-up's last
    // line has settled) to the first room; the others see the program
    // arrive.
    void log_in() {
        ASSERT_TRUE(wait_screen(
            [](const ScreenGrid& g) {
                return g.text_at(22, 1, "入力＞") == "入力＞" && row_is(g, "Welcome to TinyMUX") &&
                       row_is(g, "  \"connect <name> <password>\" connects you to an existing character.");
            },
            "the welcome screen", 10s));
        type_line(std::string("connect ") + kMe + " " + kPassword);
        ASSERT_TRUE(ann_.wait_for(std::string(kMe) + " has connected.")) << "the program did not log in";
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Limbo"); }, "the first room"));
    }

    // Ann says, poses and pages; each remark shows whole on one row. (The
    // quotes around a remark are the server's choice: curly ones once
    // UTF-8 is agreed.)
    void ann_talks() {
        ann_.send_line("say Hello from Ann, all of it on one row.");
        ASSERT_TRUE(wait_screen(
            [&](const ScreenGrid& g) { return row_has(g, {"Ann says, ", "Hello from Ann, all of it on one row."}); },
            "Ann's remark"));
        ann_.send_line("pose waves to everyone in the room.");
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Ann waves to everyone in the room."); },
                                "Ann's pose"));
        ann_.send_line(std::string("page ") + kMe + "=Are you there, Harumo?");
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Ann pages: Are you there, Harumo?"); },
                                "Ann's page"));
    }

    // The program says and pages; Ann hears it, and the program's own
    // commands show once each.
    void talk_to_ann() {
        type_line("say Hello from Harumo");
        ASSERT_TRUE(ann_.wait_for("Harumo says, \"Hello from Harumo\""));
        type_line("page Ann=A word for Ann only");
        ASSERT_TRUE(ann_.wait_for("Harumo pages: A word for Ann only"));
        ASSERT_TRUE(wait_screen(
            [](const ScreenGrid& g) { return row_has(g, {"You paged Ann with ", "A word for Ann only"}); },
            "the server's answer to the page"));
        const ScreenGrid g = screen();
        for (const char* own : {"say Hello from Harumo", "page Ann=A word for Ann only"})
            EXPECT_EQ(g.rows_containing(own), 1) << "the command \"" << own << "\" shows "
                                                 << g.rows_containing(own) << " times";
    }

    // QUIT: the server's goodbye, then the hang-up's notice and mark; the
    // others see the program leave; the program ends normally.
    void quit() {
        type_line("QUIT");
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "*** TinyMUX Disconnected ***"); },
                                "the server's goodbye"));
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                                "the notice of the hang-up", 10s));
        ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line"));
        EXPECT_TRUE(ann_.wait_for(std::string(kMe) + " has disconnected."));
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 0);
    }

    // The program's own commands in the log once each, beside the others'
    // remarks.
    void own_commands_logged_once() {
        const std::string log = drive().read(todays_log()).value_or("");
        for (const char* own : {"say Hello from Harumo", "page Ann=A word for Ann only", "QUIT"})
            EXPECT_EQ(lines_equal(log, own), 1) << "\"" << own << "\" in the log:\n" << log;
        EXPECT_NE(log.find("Ann pages: Are you there, Harumo?"), std::string::npos) << log;
    }

    static std::map<std::string, std::string> programs_;
    static MuxGame* game_;
    static bool ready_;
    static std::string why_;
    MuxPlayer kenji_, ann_;
};

std::map<std::string, std::string> TinyMuxGame::programs_;
MuxGame* TinyMuxGame::game_ = nullptr;
bool TinyMuxGame::ready_ = false;
std::string TinyMuxGame::why_;

// Through a telnet client on the command's pty, which ends lines and
// negotiates as such a server expects: the game as it is without the
// program's own telnet.
TEST_F(TinyMuxGame, ThroughATelnetCommand) {
    ASSERT_TRUE(start_program("exec:" + programs_["busybox"] + " telnet 127.0.0.1 " + std::to_string(game_->port()),
                              false));
    ASSERT_NO_FATAL_FAILURE(log_in());
    ASSERT_NO_FATAL_FAILURE(ann_talks());
    kenji_.send_line("pose nods.");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Kenji nods."); }, "Kenji's pose"));
    ASSERT_NO_FATAL_FAILURE(talk_to_ann());
    ASSERT_NO_FATAL_FAILURE(quit());
    own_commands_logged_once();
}

// A login script connects with "connect NAME {password}", the password
// from its command (standing for a password manager): it is never on the
// screen nor in a file of the program's; the user's QUIT is not followed by
// a reconnect. A wrong password stops the script, with the reason on row 23.
class TinyMuxLogin : public TinyMuxGame {
protected:
    bool start_with_script(const std::string& password) {
        if (!secrets_.ok() || !secrets_.write("pass.sh", "#!/bin/sh\necho '" + password + "'\n")) return false;
        if (!drive().write("mux.login", "; TinyMUX\n"
                                        "secret mux\n"
                                        "refused \"different password\"\n"
                                        "wait \"connect\" 20\n"
                                        "send \"connect " + std::string(kMe) + " {mux}\"\n"
                                        "pause 3\n"))
            return false;
        Launch how;
        how.line = LineKind::none;
        how.port_setting = "telnet:" + address();
        how.shell_setup = "HARUMO_LOGIN0=" + drive().path("mux.login") + " HARUMO_SECRET_mux='sh " +
                          secrets_.path("pass.sh") + "'; export HARUMO_LOGIN0 HARUMO_SECRET_mux";
        return launch(how);
    }
    DriveDir secrets_;  // outside the program's directory
};

TEST_F(TinyMuxLogin, ConnectsWithTheSecretAndQuitIsNotFollowedByAReconnect) {
    ASSERT_TRUE(start_with_script(kPassword));
    ASSERT_TRUE(ann_.wait_for(std::string(kMe) + " has connected.", 20s)) << "the script did not log in";
    bool shown = false;
    ASSERT_TRUE(wait_screen(
        [&](const ScreenGrid& g) {
            shown = shown || g.find_row(kPassword) > 0;
            return row_is(g, "Limbo");
        },
        "the first room"));
    EXPECT_FALSE(shown) << "the password was on the screen";
    type_line("QUIT");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) {
        return mark_shown(g) && g.row_text(23).find("再接続しません") != std::string::npos;
    }, "no reconnect after QUIT", 10s));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_EQ(log.find(kPassword), std::string::npos) << "the password reached the log";
    for (const char* name : {"CHAT.MES", "CHAT.ENV", "mux.login"})
        EXPECT_EQ(drive().read(name).value_or("").find(kPassword), std::string::npos) << name;
}

TEST_F(TinyMuxLogin, AWrongPasswordStopsTheScript) {
    ASSERT_TRUE(start_with_script("not-the-password"));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) {
        return g.row_text(23).find("ホストがパスワードを受け付けません") != std::string::npos;
    }, "the refusal on row 23", 20s));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// Straight over telnet: the line ends in CR LF, and the program shows its
// own commands, which the game does not echo.
TEST_F(TinyMuxGame, OverTelnet) {
    ASSERT_TRUE(start_program("telnet:" + address(), false));
    ASSERT_NO_FATAL_FAILURE(log_in());
    ASSERT_NO_FATAL_FAILURE(ann_talks());
    ASSERT_NO_FATAL_FAILURE(talk_to_ann());
    ASSERT_NO_FATAL_FAILURE(quit());
    own_commands_logged_once();
}

// Japanese both ways: the game is told UTF-8 through telnet CHARSET.
TEST_F(TinyMuxGame, JapaneseBothWaysThroughCharset) {
    ASSERT_TRUE(start_program("telnet:" + address(), true));
    ASSERT_NO_FATAL_FAILURE(log_in());
    ASSERT_NO_FATAL_FAILURE(ann_talks());
    kenji_.send_line("say こんにちは、ハルモさん。");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_has(g, {"Kenji says, ", "こんにちは、ハルモさん。"}); },
                            "Kenji's remark in Japanese"));
    kenji_.send_line("pose は手を振った。");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Kenji は手を振った。"); }, "Kenji's pose"));
    kenji_.send_line(std::string("page ") + kMe + "=日本語のページです");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_is(g, "Kenji pages: 日本語のページです"); },
                            "Kenji's page"));

    type_line("say 日本語で話します");
    EXPECT_TRUE(kenji_.wait_for("Harumo says, “日本語で話します”")) << "Kenji did not hear the program";
    type_line("page Kenji=ありがとう");
    EXPECT_TRUE(kenji_.wait_for("Harumo pages: ありがとう")) << "Kenji did not get the page";
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return row_has(g, {"You paged Kenji with ", "ありがとう"}); },
                            "the server's answer to the page"));
    const ScreenGrid g = screen();
    for (const char* own : {"say 日本語で話します", "page Kenji=ありがとう"})
        EXPECT_EQ(g.rows_containing(own), 1) << "the command \"" << own << "\" shows " << g.rows_containing(own)
                                             << " times";
    ASSERT_NO_FATAL_FAILURE(talk_to_ann());
    ASSERT_NO_FATAL_FAILURE(quit());
    own_commands_logged_once();
}

}  // namespace
}  // namespace e2e
