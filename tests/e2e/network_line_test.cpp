// Lines that are not a serial device: a conference over telnet and over
// plain TCP with the host simulator listening on the loopback address, a
// connection refused, a host that closes, and a command's pty as the line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <vector>

#include "e2e/harness.h"
#include "e2e/loopback_hosts.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class NetworkLine : public ProgramTest {
protected:
    Launch listening(bool telnet) {
        Launch how;
        how.host.listen = "127.0.0.1:0";
        how.host.telnet = telnet;
        how.port_setting = std::string(telnet ? "telnet:" : "tcp:") + "{line}";
        return how;
    }
    std::string host_log() { return drive().read("host.log").value_or(""); }
    bool wait_host_log(const std::string& text) {
        if (wait_until([&] { return host_log().find(text) != std::string::npos; }, 5s)) return true;
        ADD_FAILURE() << "the host's log has no \"" << text << "\"";
        return false;
    }
    // Types a Japanese remark; the host gets it whole and it comes back once.
    void remark_both_ways() {
        pane().type("こんにちは、ハルモ");
        ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "こんにちは、ハルモ"; },
                                "the typed text in the input line"));
        pane().send_keys("Enter");
        ASSERT_TRUE(wait_host_received("こんにちは、ハルモ"));
        ASSERT_TRUE(wait_text(21, 1, "[ch1:12:あなた]こんにちは、ハルモ"));
        host().command("say 花子 いらっしゃい");
        ASSERT_TRUE(wait_text(21, 1, "[ch1:12:花子]いらっしゃい"));
        EXPECT_EQ(screen().rows_containing("こんにちは、ハルモ"), 1) << "the user's line shows twice";
    }
};

struct TelnetEcho {
    const char* name;
    uint16_t echo_mode;      // the program's setting: 0 takes the host's echo
    const char* negotiated;  // the program's answer to the host's WILL ECHO
};
void PrintTo(const TelnetEcho& c, std::ostream* os) { *os << c.name; }

class TelnetConference : public NetworkLine, public ::testing::WithParamInterface<TelnetEcho> {};

// The host offers to echo and asks for options the program does not
// have; in the middle of a line it asks again and sends a subnegotiation
// and a doubled FFh. The text stays whole, the user's line shows once.
TEST_P(TelnetConference, JapaneseBothWaysWithOptionsMidLine) {
    Launch how = listening(true);
    how.host.echo = true;
    how.env->set_word(env_offset::kEchoMode, GetParam().echo_mode);
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_host_log(std::string("< IAC ") + GetParam().negotiated + " ECHO"));
    for (const char* seen : {"< IAC WILL TTYPE", "< IAC WILL NAWS", "< IAC DO BINARY", "< IAC WILL BINARY"})
        EXPECT_TRUE(wait_host_log(seen));

    // [ch1:12:Taro]あい IAC DO 39 IAC SB 24 1 IAC SE うえ CR LF
    host().command("raw 5b 63 68 31 3a 31 32 3a 54 61 72 6f 5d 82 a0 82 a2 ff fd 27 ff fa 18 01 ff f0 82 a4 82 a6 0d 0a");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]あいうえ"));
    EXPECT_TRUE(wait_host_log("< IAC WONT 39"));
    // [ch1:12:Taro]x IAC IAC (one FFh, the lead byte of a character
    // that has no form: it and "y" show as one sign) yz CR LF
    host().command("raw 5b 63 68 31 3a 31 32 3a 54 61 72 6f 5d 78 ff ff 79 7a 0d 0a");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21).rfind("[ch1:12:Taro]x", 0) == 0; },
                            "the line with FFh on row 21"));
    const std::string row = screen().row_text(21);
    EXPECT_EQ(row.substr(row.size() - 1), "z") << row;
    EXPECT_EQ(row.find("yz"), std::string::npos) << "FFh did not reach the text as one byte: " << row;
    remark_both_ways();
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

const TelnetEcho kTelnetEchoes[] = {
    {"echo_off_refuses_the_hosts_echo", 1, "DONT"},
    {"echo_on_takes_it", 0, "DO"},
};
INSTANTIATE_TEST_SUITE_P(Echo, TelnetConference, ::testing::ValuesIn(kTelnetEchoes),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(NetworkLine, PlainTcpCarriesTheBytesAsTheyAre) {
    ASSERT_TRUE(launch(listening(false)));
    ASSERT_TRUE(wait_started());
    host().command("say Taro こんばんは");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]こんばんは"));
    remark_both_ways();
    EXPECT_EQ(host_log().find("IAC"), std::string::npos) << "no telnet on a plain line";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(NetworkLine, ARefusedConnectionShowsWhyAndTheProgramRunsOn) {
    Launch how;
    how.line = LineKind::none;
    how.port_setting = "telnet:127.0.0.1:" + std::to_string(closed_port());
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("接続を拒否されました") > 0; },
                            "the reason the line is missing"));
    const ScreenGrid g = screen();
    EXPECT_NE(g.row_text(g.find_row("接続を拒否されました")).find("回線 " + how.port_setting + " に接続できません"),
              std::string::npos);
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line"));
    pane().type("kept");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& s) { return s.find_row("回線が無いため送信できません") > 0; },
                            "the notice that nothing can be sent"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// A host that never answers: the program starts while it connects, with
// the mark of connecting where the mark of no line goes, and keys work;
// after 10 seconds the reason and the mark of no line.
TEST_F(NetworkLine, AConnectionThatHangsShowsItsMarkThenTimesOut) {
    Unanswered host;
    ASSERT_GT(host.port, 0);
    Launch how;
    how.line = LineKind::none;
    how.port_setting = "tcp:127.0.0.1:" + std::to_string(host.port);
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started(3s));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.text_at(23, 1, "接続中") == "接続中" && g.at(23, 1).reverse; },
                            "the mark of connecting"));
    pane().type("typed");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "typed"; }, "the typed text"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("接続中のため送信できません") > 0; },
                            "the notice that nothing can be sent yet"));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("時間切れです (10秒)") > 0; },
                            "the time-out", 12s));
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line"));
    EXPECT_EQ(input_line(), "typed") << "the text stays";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// The host closes the connection: the hang-up notice and the mark; the
// speed item of the settings dialog reopens the line, which connects again.
TEST_F(NetworkLine, AHostClosingIsAHangUpAndReopeningConnectsAgain) {
    ASSERT_TRUE(launch(listening(true)));
    ASSERT_TRUE(wait_started());
    host().command("say Taro またね");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]またね"));
    host().command("hangup");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("回線が切断されました") > 0; },
                            "the notice of the hang-up", 3s));
    ASSERT_TRUE(wait_screen(mark_shown, "the mark of a missing line", 3s));

    pane().send_keys("F9");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("通信速度") > 0; }, "the settings menu"));
    for (int i = 0; i < 5; ++i) pane().send_keys("Down");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("親ソフトで設定") > 0; }, "the speed menu"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return !mark_shown(g); }, "the mark gone once connected"));
    pane().send_keys("Escape");
    host().command("say Taro おかえり");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]おかえり"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// The host simulator as the command of an "exec:" line, talking on its
// standard input and output; it ends with the program.
TEST_F(NetworkLine, ACommandOnAPtyIsTheLine) {
    const std::string host_bin = std::string(HARUMO_BUILD_DIR) + "/harumo-host";
    drive().write("host.script",
                  "say Taro コマンドから\n"
                  "expect~ こんにちは 10000\n"
                  "say Taro 届きました\n");
    Launch how;
    how.line = LineKind::none;
    how.port_setting = "exec:echo $$ > host.pid; exec '" + host_bin +
                       "' --stdio --script host.script --log host.log";
    // The simulator speaks Shift-JIS, whatever the locale a command's line
    // would follow.
    how.shell_setup = "HARUMO_CODE0=sjis; export HARUMO_CODE0";
    ASSERT_TRUE(launch(how));
    // The command talks as soon as it runs, before the start-up has ended.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("[ch1:12:Taro]コマンドから") > 0; },
                            "the command's first line", 10s));
    pane().type("こんにちは");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]届きました"));
    EXPECT_NE(host_log().find("< こんにちは"), std::string::npos) << host_log();
    const pid_t child = std::atoi(drive().read("host.pid").value_or("0").c_str());
    ASSERT_GT(child, 0);
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(wait_until([&] { return kill(child, 0) != 0; }, 3s)) << "the command outlived the program";
}

}  // namespace
}  // namespace e2e
