// A host that speaks UTF-8 or EUC-JP (HARUMO_CODE0): the conference both
// ways, with what the code has and Shift-JIS lacks, characters cut across
// writes and bytes that are no character, on the screen and in the bytes
// the host received; a real shell's UTF-8 over an exec line; the
// scroll-back's search on text that came in UTF-8.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

struct CodeCase {
    const char* name;
    const char* code;
    bool telnet;
    bool shared;  // the line inherited as a descriptor (fd:5)
    bool echo;  // the host echoes (and the program takes the echo off)
    // the wire's bytes (hex) of what the test sends or expects
    const char* cut_first;   // 日 cut in two writes: its first bytes
    const char* cut_rest;    // and the rest
    const char* invalid;     // A, a byte that is no character, B
    const char* typed_hex;   // こんにちはｱ as the host receives it
};

const CodeCase kCodes[] = {
    {"utf-8 on a pty", "utf-8", false, false, false, "e6 97", "a5", "41 ff 42", "e3 81 93 e3 82 93 e3 81 ab e3 81 a1 e3 81 af ef bd b1"},
    {"euc-jp on a pty", "euc-jp", false, false, true, "c6", "fc", "41 80 42", "a4 b3 a4 f3 a4 cb a4 c1 a4 cf 8e b1"},
    // 0xFF would be the telnet protocol's own: another byte that UTF-8 never has
    {"utf-8 over telnet", "utf-8", true, false, false, "e6", "97 a5", "41 c0 42", "e3 81 93 e3 82 93 e3 81 ab e3 81 a1 e3 81 af ef bd b1"},
    {"euc-jp on an inherited line", "euc-jp", false, true, true, "c6", "fc", "41 80 42", "a4 b3 a4 f3 a4 cb a4 c1 a4 cf 8e b1"},
};

class LineCode : public ProgramTest, public ::testing::WithParamInterface<CodeCase> {
protected:
    Launch coded(const CodeCase& c) {
        Launch how;
        how.host.code = c.code;
        if (c.telnet) {
            how.host.listen = "127.0.0.1:0";
            how.host.telnet = true;
            how.port_setting = "telnet:{line}";
        }
        if (c.shared) how.line = LineKind::shared;
        how.shell_setup = std::string("HARUMO_CODE0=") + c.code + "; export HARUMO_CODE0";
        how.host.echo = c.echo;
        how.env->set_word(env_offset::kEchoMode, c.echo ? 0 : 1);
        return how;
    }
    bool row21(const std::string& text) {
        return wait_screen([&](const ScreenGrid& g) { return g.row_text(21) == text; }, "\"" + text + "\" on row 21");
    }
};

TEST_P(LineCode, AConferenceInTheCodeBothWays) {
    const CodeCase& c = GetParam();
    ASSERT_TRUE(launch(coded(c)));
    ASSERT_TRUE(wait_started());

    host().command("say 花子 こんばんは、ﾊﾙﾓ");
    ASSERT_TRUE(row21("[ch1:12:花子]こんばんは、ﾊﾙﾓ"));
    // 丂 is in both codes, not in Shift-JIS; the line goes on after it.
    host().command("send 丂の字");
    ASSERT_TRUE(row21("〓の字"));

    host().command(std::string("raw ") + c.cut_first);
    host().command("sleep 300");
    host().command(std::string("raw ") + c.cut_rest + " 0d 0a");
    ASSERT_TRUE(row21("日"));
    EXPECT_EQ(screen().find_row("〓日"), 0) << "the first part of the character was not held";

    host().command(std::string("raw ") + c.invalid + " 0d 0a");
    ASSERT_TRUE(row21("A〓B"));

    // What the user types leaves in the code: the host checks the bytes,
    // then answers so that the screen says it matched.
    host().command(std::string("expect-bytes ") + c.typed_hex);
    host().command("send bytes-matched");
    pane().type("こんにちはｱ");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "こんにちはｱ"; }, "the typed line"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_host_received("こんにちはｱ"));
    ASSERT_TRUE(row21("bytes-matched")) << host().report();
    EXPECT_EQ(screen().row_text(20), "[ch1:12:あなた]こんにちはｱ") << "the host's answer, in its code";
    EXPECT_EQ(screen().rows_containing("こんにちはｱ"), 1) << "an echo is taken off the line";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    // The log is Shift-JIS whatever the line's code.
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_NE(log.find("\x81\xAC\x82\xCC\x8E\x9A"), std::string::npos) << "〓の字 in the log";
    EXPECT_NE(log.find("\x93\xFA\r\n"), std::string::npos) << "日 in the log";
}

INSTANTIATE_TEST_SUITE_P(Codes, LineCode, ::testing::ValuesIn(kCodes), [](const auto& test) {
    std::string name = test.param.name;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch)) ch = '_';
    return name;
});

using LineCodeOther = ProgramTest;

// A real shell printing UTF-8 Japanese on an exec line.
TEST_F(LineCodeOther, AShellsUtf8OverAnExecLineShowsRight) {
    Launch how;
    how.line = LineKind::none;
    // 日本語のファイル, ｶﾅ, as printf's octal escapes of UTF-8
    how.port_setting =
        "exec:printf '\\346\\227\\245\\346\\234\\254\\350\\252\\236\\343\\201\\256"
        "\\343\\203\\225\\343\\202\\241\\343\\202\\244\\343\\203\\253 \\357\\275\\266\\357\\276\\205\\r\\n'; sleep 30";
    how.shell_setup = "HARUMO_CODE0=utf-8; export HARUMO_CODE0";
    ASSERT_TRUE(launch(how));
    // The shell may be quicker than the start-up's last line: only its text
    // is waited for.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("日本語のファイル ｶﾅ") > 0; },
                            "the shell's text", 10s));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

// The scroll-back's search finds a word that came in UTF-8.
TEST_F(LineCodeOther, TheScrollBackSearchFindsAWordReceivedInUtf8) {
    Launch how;
    how.host.code = "utf-8";
    how.shell_setup = "HARUMO_CODE0=utf-8; export HARUMO_CODE0";
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    host().command("say 花子 今日は富士山に登ります");
    for (int i = 0; i < 30; ++i) host().command("say Taro line " + std::to_string(i));
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]line 29"));
    pane().type("富士山");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "富士山"; }, "the word to look for"));
    pane().send_keys("F12");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(1) == "[ch1:12:花子]今日は富士山に登ります"; },
                            "the found line on top of the scroll-back"));
    pane().send_keys("C-x");
    pane().send_keys("q");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21) == "[ch1:12:Taro]line 29"; },
                            "the conference back after the scroll-back"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

}  // namespace
}  // namespace e2e
