// A host that logs the user in before the conference: its prompts show
// before they are answered, an answer leaves at once, the password is
// masked while typed and shown nowhere afterwards, and the shell's title
// sequences are dropped whole.
#include <gtest/gtest.h>

#include <chrono>

#include "e2e/harness.h"

namespace e2e {
namespace {

using HostPrompt = ProgramTest;

// How long the typed line took to reach the host after Enter.
std::chrono::milliseconds enter_and_time(TmuxPane& pane, RawLine& line, const std::string& sent) {
    const size_t before = line.received().size();
    const auto start = std::chrono::steady_clock::now();
    pane.send_keys("Enter");
    wait_until([&] { return line.received().size() >= before + sent.size(); });
    EXPECT_EQ(line.received().substr(before), sent);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST_F(HostPrompt, PromptsShowAndThePasswordDoesNot) {
    Launch how;
    how.line = LineKind::raw;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    const auto no_secret = [this] {
        const ScreenGrid g = screen();
        for (int r = 1; r <= 25; ++r) {
            EXPECT_EQ(g.row_text(r).find("hunter"), std::string::npos) << "row " << r;
            EXPECT_EQ(g.row_text(r).find("taro@host"), std::string::npos) << "row " << r;
        }
    };

    raw_line().send("Welcome\r\nlogin: ");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21) == "login:"; }, "the login prompt"));
    pane().type("taro");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "taro"; }, "the name typed"));
    EXPECT_LT(enter_and_time(pane(), raw_line(), "taro\r"), 3s) << "no wait for the prompt to end";

    raw_line().send("taro\r\nPassword: ");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21) == "Password:"; }, "the password prompt"));
    EXPECT_EQ(screen().row_text(20), "login: taro") << "the prompt completed by the echo";
    pane().type("hunter2");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "*******"; }, "the mask"));
    no_secret();
    EXPECT_LT(enter_and_time(pane(), raw_line(), "hunter2\r"), 3s);

    raw_line().send("\r\n\x1b]0;taro@host: ~\x07\x1b[01;32m$\x1b[00m ");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21) == "$"; }, "the shell's prompt"));
    EXPECT_EQ(screen().row_text(20), "Password:");
    no_secret();
    // The previous line brings nothing back of the password.
    pane().send_keys("C-z");
    raw_line().send("echo\r\n");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21) == "$ echo"; }, "the next line"));
    EXPECT_EQ(input_line(), "");
    no_secret();

    ASSERT_TRUE(exit_through_menu());
    ASSERT_TRUE(wait_ended());
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_NE(log.find("login: taro\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("hunter"), std::string::npos) << log;
    EXPECT_EQ(log.find("taro@host"), std::string::npos) << log;
}

// A shell reading a password with its terminal's echo on: the prompt names
// the password, so the echo of what was typed is kept off its line.
TEST_F(HostPrompt, EchoOfThePasswordIsNotShown) {
    Launch how;
    how.line = LineKind::none;
    how.shell_setup = "HARUMO_CODE0=utf-8; export HARUMO_CODE0";
    how.port_setting = "exec:printf 'パスワード： '; read -r got; echo \"got ${#got} bytes\"; sleep 30";
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("パスワード：") > 0; }, "the prompt"));
    pane().type("zq7secret");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "*********"; }, "the mask"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("got 9 bytes") > 0; }, "the answer"));
    const int answer = screen().find_row("got 9 bytes");
    EXPECT_EQ(screen().row_text(answer - 1), "パスワード：") << "the prompt's line, without the echo";
    EXPECT_EQ(screen().find_row("zq7"), 0) << "the echo shown";
    ASSERT_TRUE(exit_through_menu());
    ASSERT_TRUE(wait_ended());
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_EQ(log.find("zq7"), std::string::npos) << log;
    EXPECT_NE(log.find("got 9 bytes"), std::string::npos) << log;
}

}  // namespace
}  // namespace e2e
