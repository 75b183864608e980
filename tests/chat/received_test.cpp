/*
 * Feeds host bytes through the simulated line and checks what the receive path makes of them: the
 * line being gathered, the speaker and remark taken from it, and what then reaches the screen, the
 * log, the bell, the windows and the scroll-back store. Some tests call the parsing functions
 * directly; the rest go through receive() and look at the results afterwards. The state is global,
 * so a loop over cases resets it, then sets the pattern and opens the line again before sending.
 * The newest text of the single stream stands on row 21, with older lines above it.
 */
#include "chat/received.h"

#include <cstdint>
#include <vector>

#include "app/environment.h"
#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

// Handles are kept at a fixed width of 20 bytes, so a bare name would not compare equal. "Taro"
// comes back with 16 blanks after it; anything longer than 20 bytes is cut.
std::string padded(std::string_view handle) {
    std::string h(handle);
    h.resize(20, ' ');
    return h;
}

// SetUp runs once for a test, not once for a case. A test that calls reset_everything in its loop
// therefore has to repeat whatever settings it depends on.
class ReceivedTest : public SimTest {
protected:
    // The base fixture is set up first, and the line is opened last, when the pattern and the
    // settings are in place. The bell is off here; the bell tests turn it on for themselves.
    void SetUp() override {
        SimTest::SetUp();
        use_pattern("[::]");
        environment_record.show_commands = 1;
        environment_record.log_mode = 2;
        environment_record.receive_bell = 0;
        environment_record.auto_window = 1;
        open_line();
    }
    // Patterns are written in the source as UTF-8 and turned into Shift-JIS here, because the
    // received bytes they are matched against are Shift-JIS.
    void use_pattern(const char* utf8) { environment_record.active_delimiter.set(sj(utf8)); }
    // The host sends these bytes; the program takes them as while the user
    // types, one character per poll.
    void receive(std::string_view bytes) {
        sim::deliver(bytes);
        // The bound on polls turns a receiver that stops taking bytes into a failed test instead
        // of a hang. Nothing is flushed at the end: a half-read line or escape sequence stays
        // open, which the tests that send their bytes in parts depend on.
        for (int i = 0; i < 100000 && sim::received_left() > 0; ++i) poll_line();
    }
};

// After the line end, rx_line is empty again, but the handle, the remark and the speaker flag
// still describe the line just finished. That is why they can be checked after receive() returns.
TEST_F(ReceivedTest, ConferenceLineReachesTheSingleStream) {
    ASSERT_EQ(windows.window_count, 1);
    receive("[a:b:Taro]hello\r\n");
    EXPECT_EQ(rx_handle.view(), padded("Taro"));
    EXPECT_EQ(rx_remark.view(), "hello");
    EXPECT_TRUE(received.rx_has_speaker);
    EXPECT_TRUE(rx_line.empty());
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hello") << SCREEN_DUMP();
    EXPECT_EQ(sim::attr_at(21, 1), 7);
    ASSERT_GE(members.member_count, 1);
    // The member list is read from 1: with one member, the entry is at index 1. The assertion
    // before this keeps an empty list from being read at index 0.
    EXPECT_EQ(members.member_handles[members.member_count].view(), padded("Taro"));
}

// Calls parse_speaker alone, without line or screen, so a wrong split shows up here apart from any
// display trouble.
TEST_F(ReceivedTest, SpeakerIsFoundByEveryPatternKind) {
    struct Case {
        const char* pattern;
        std::string line;
        std::string handle;  // "-" : no speaker
        std::string remark;
    };
    // The handle is what stands between the last separator and the closing character. With "[::]"
    // both colons must be there, so "[a:Taro]hello" has no speaker. With "～<>" the first ">"
    // closes the handle even if no "<" came before it, so "x>y<z>w" gives "x" and leaves "y<z>w"
    // as the remark. An empty pattern finds no speaker at all.
    const Case cases[] = {
        {"[::]", "[a:b:Taro]hello", "Taro", "hello"},
        {"[::]", "[a:Taro]hello", "-", "[a:Taro]hello"},
        {"[::]", "a:b:Taro]hello", "-", "a:b:Taro]hello"},
        {"(,)", "(x,Taro)hi", "Taro", "hi"},
        {"(,)", "Taro)hello", "-", "Taro)hello"},
        {"(,)", "(Taro)hi", "-", "(Taro)hi"},
        {"(,)", "(x,Taro", "-", "(x,Taro"},
        {"～<>", "12:00 <Hanako>hi", "Hanako", "hi"},
        {"～<>", "x>y<z>w", "x", "y<z>w"},
        {"～<>", "<Hanako>", "Hanako", ""},
        {"～<>", "no speaker", "-", "no speaker"},
        {"無>", "Jiro>yes", "Jiro", "yes"},
        {"無>", ">yes", "", "yes"},  // an empty handle still counts
        {"無>", "no close", "-", "no close"},
        {"「：」", sj("「部屋：太郎」こんにちは"), sj("太郎"), sj("こんにちは")},
        // 815Dh ends in the byte of "]": only whole characters match.
        {"無]", "\x81\x5Dx]hi", "\x81\x5Dx", "hi"},
        {">", "Jiro>yes", "Jiro", "yes"},
        {"", "Jiro>yes", "-", "Jiro>yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + u8(c.line));
        use_pattern(c.pattern);
        Speaker s = parse_speaker(c.line);
        // No speaker gives a handle of length zero, while an empty handle that was found gives 20
        // blanks. Callers can tell the two apart only by the length, so both forms are checked
        // exactly.
        if (c.handle == "-") {
            EXPECT_EQ(s.handle, "");
        } else {
            EXPECT_EQ(s.handle, padded(c.handle));
        }
        // When no speaker is found, the remark is the whole line, unchanged.
        EXPECT_EQ(s.remark, c.remark);
    }
}

TEST_F(ReceivedTest, HandleIsCleanedAndPadded) {
    struct Case {
        std::string raw, clean;
    };
    // Blanks, full-width blanks and the trailing comma go from the ends; stray control bytes and
    // 80h go from the middle as well. In the last case, 19 letters leave one byte free: the
    // double-byte character needs two and is skipped, then "x" takes the 20th place.
    const Case cases[] = {
        {"Taro", "Taro"},
        {"  Taro ,", "Taro"},
        {sj("　太郎　"), sj("太郎")},
        {"", ""},
        {"Ta\x07ro", "Taro"},
        {"Ta\x80ro", "Taro"},
        {"Taro\x88", "Taro"},        // a lead byte without its trail
        {"Ta\xA0ro", "Ta\xA0ro"},    // a half-width katakana-range byte stays
        {"abcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrst"},
        // a double-byte character that no longer fits is skipped, not the rest
        {"abcdefghijklmnopqrs" + sj("太") + "x", "abcdefghijklmnopqrsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.raw));
        EXPECT_EQ(clean_handle(c.raw), padded(c.clean));
    }
}

// A remark is a command when a "|" is followed by a "[" and that by a "]", with any text between
// them. The order counts: "a[b]|c" has all three characters and is still no command.
TEST_F(ReceivedTest, CommandLineIsABarThenBrackets) {
    struct Case {
        std::string remark;
        bool command;
    };
    const Case cases[] = {
        {"a|b[c]", true},  {"|[]", true},   {"x | y [z] w", true}, {"a[b]|c", false}, {"a|b]c[", false},
        {"a|b[c", false},  {"abc", false},  {"", false},
        {"\x81\x7C[c]", false},  // 817Ch ends in the byte of "|"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remark);
        // is_command_line takes no argument; it reads the remark left in rx_remark, so that has to
        // be set first.
        rx_remark.set(c.remark);
        EXPECT_EQ(is_command_line(), c.command);
    }
}

// A finished line is host text, a remark or a command, and the settings act on each differently.
// Each case sends one line with the bell on and checks the flags as well as their effects.
TEST_F(ReceivedTest, LineClassesDecideShowLogAndBell) {
    struct Case {
        const char* name;
        std::string line;
        int show_commands, log_mode;
        bool shown, logged, bell;
    };
    // Host text is shown even if it looks like a command, since only a speaker's line can be one,
    // and it rings no bell. A command is shown if show_commands is 1. Log mode 2 takes it into the
    // log even when hidden; log mode 1 leaves it out even when shown. A hidden command is silent.
    const Case cases[] = {
        {"host text", "welcome", 1, 1, true, true, false},
        {"host text, no log", "welcome", 1, 0, true, false, false},
        {"host text like a command", "a|b[c]", 0, 1, true, true, false},
        {"remark", "[a:b:Taro]hi", 1, 1, true, true, true},
        {"command hidden, logged", "[a:b:Taro]a|b[c]", 0, 2, false, true, false},
        {"command hidden, not logged", "[a:b:Taro]a|b[c]", 0, 1, false, false, false},
        {"command shown", "[a:b:Taro]a|b[c]", 1, 1, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        use_pattern("[::]");
        environment_record.show_commands = (int16_t)c.show_commands;
        environment_record.log_mode = (int16_t)c.log_mode;
        environment_record.receive_bell = 1;
        open_line();
        receive(c.line + "\r\n");
        EXPECT_EQ(received.rx_show, c.shown);
        EXPECT_EQ(received.rx_log, c.logged);
        // The reset leaves the screen blank, so a hidden line must leave row 21 empty.
        EXPECT_EQ(trimmed_row(21), c.shown ? c.line : "") << SCREEN_DUMP();
        EXPECT_EQ(sim::bells(), c.bell ? 1 : 0);
    }
}

TEST_F(ReceivedTest, NewcomerBell) {
    struct Case {
        int receive_bell;
        int bells;  // after Taro, Taro, Jiro
    };
    // Setting 1 rings for each of the three remarks. Setting 2 rings only for a speaker not yet
    // heard: once for Taro's first remark, not for the second, and once for Jiro. The host text at
    // the end adds nothing under either setting.
    const Case cases[] = {{0, 0}, {1, 3}, {2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.receive_bell);
        reset_everything();
        use_pattern("[::]");
        environment_record.receive_bell = (int16_t)c.receive_bell;
        open_line();
        receive("[a:b:Taro]one\r\n[a:b:Taro]two\r\n[a:b:Jiro]three\r\nhost text\r\n");
        EXPECT_EQ(sim::bells(), c.bells);
    }
}

TEST_F(ReceivedTest, ControlCharactersVanish) {
    // The s suffix keeps the zero byte inside the string. A plain literal would be cut at that
    // byte on its way into a string_view, and the line end behind it would not be sent.
    receive("[a:b:Taro]h\x07i\0\x01\x1f\r\n"s);
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hi") << SCREEN_DUMP();
}

// Each sequence between the text around it, its parts coming at the times
// given (ms after the first); what remains is the line on row 21.
TEST_F(ReceivedTest, EscapeSequencesEndWhereTheirKindEnds) {
    struct Part {
        long long at;
        std::string bytes;
    };
    struct Case {
        const char* name;
        std::vector<Part> parts;
        std::string row;  // Shift-JIS, blanks on the right removed
    };
    const std::string title_text = "user@host: ~";
    // Several literals are split in two, as in "\x1b" "7b", because a hex escape would otherwise
    // swallow the hex digits after it. In "CSI without end", 63 of the 70 digits are taken as
    // parameters before the sequence is given up; the other 7 and the "b" are text. A pause of
    // 1500 ms leaves a sequence open, one of 2000 ms ends it. 9Bh followed by "1" is a lead byte
    // without a valid trail and is dropped alone.
    const Case cases[] = {
        // control sequences: parameters, intermediates, a final byte 40h-7Eh
        {"CSI final @", {{0, "a\x1b[5@b\r\n"}}, "ab"},
        {"CSI final capital", {{0, "a\x1b[12;1Hb\r\n"}}, "ab"},
        {"CSI final `", {{0, "a\x1b[5`b\r\n"}}, "ab"},
        {"CSI final small", {{0, "a\x1b[1;33;40mb\r\n"}}, "ab"},
        {"CSI final ~", {{0, "a\x1b[3~b\r\n"}}, "ab"},
        {"CSI private", {{0, "a\x1b[?25h\x1b[>0cb\r\n"}}, "ab"},
        {"CSI intermediate", {{0, "a\x1b[2 qb\r\n"}}, "ab"},
        {"CSI cancelled", {{0, "a\x1b[12\x18" "b\r\n"}}, "ab"},
        {"CSI cut by ESC", {{0, "a\x1b[1\x1b[0mb\r\n"}}, "ab"},
        {"CSI cut by a lead byte", {{0, "a\x1b[1" + sj("日") + "b\r\n"}}, "a" + sj("日") + "b"},
        {"CSI without end", {{0, "a\x1b[" + std::string(70, '1') + "b\r\n"}}, "a1111111b"},
        // other escape sequences: intermediates 20h-2Fh, one final 30h-7Eh
        {"ESC 7", {{0, "a\x1b" "7b\r\n"}}, "ab"},
        {"ESC =", {{0, "a\x1b=b\r\n"}}, "ab"},
        {"ESC c", {{0, "a\x1b" "cb\r\n"}}, "ab"},
        {"lone ST", {{0, "a\x1b\\b\r\n"}}, "ab"},
        {"ESC ( B", {{0, "a\x1b(Bb\r\n"}}, "ab"},
        {"ESC # 8", {{0, "a\x1b#8b\r\n"}}, "ab"},
        {"ESC $ ) B", {{0, "a\x1b$)Bb\r\n"}}, "ab"},
        {"ESC ESC", {{0, "a\x1b\x1b[0mb\r\n"}}, "ab"},
        // control strings
        {"OSC by BEL", {{0, "a\x1b]0;" + title_text + "\x07$ b\r\n"}}, "a$ b"},
        {"OSC by ST", {{0, "a\x1b]2;" + title_text + "\x1b\\b\r\n"}}, "ab"},
        {"OSC of any bytes", {{0, "a\x1b]0;" + sj("日本") + "\xe6\x97\xa5\x07" "b\r\n"}}, "ab"},
        {"OSC cut by ESC", {{0, "a\x1b]0;x\x1b[0mb\r\n"}}, "ab"},
        {"DCS", {{0, "a\x1bP1$r0m\x1b\\b\r\n"}}, "ab"},
        {"DCS not ended by BEL", {{0, "a\x1bPq\x07#0\x1b\\b\r\n"}}, "ab"},
        {"APC", {{0, "a\x1b_Gf=100;AAAA\x1b\\b\r\n"}}, "ab"},
        {"PM and SOS", {{0, "a\x1b^pm\x1b\\\x1bXsos\x1b\\b\r\n"}}, "ab"},
        // split across reads
        {"ESC alone first", {{0, "a\x1b"}, {1500, "[1mb\r\n"}}, "ab"},
        {"CSI in parts", {{0, "a\x1b["}, {500, "1;3"}, {1900, "3mb\r\n"}}, "ab"},
        {"OSC in parts", {{0, "a\x1b]0;us"}, {300, "er\x07"}, {600, "b\r\n"}}, "ab"},
        {"ST in parts", {{0, "a\x1b]0;t\x1b"}, {1000, "\\b\r\n"}}, "ab"},
        {"gap ends it", {{0, "\x1b"}, {2000, "[a:b:Jiro]yo\r\n"}}, "[a:b:Jiro]yo"},
        {"gap in a string", {{0, "a\x1b]0;t"}, {2500, "b\r\n"}}, "ab"},
        // C1 controls are lead bytes in Shift-JIS text
        {"C1 CSI", {{0, "a\x9b" "1mb\r\n"}}, "a1mb"},
        {"C1 pair", {{0, "a\x9b\x5b" "b\r\n"}}, "a\x9b\x5b" "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        use_pattern("[::]");
        open_line();
        long long at = 0;
        for (const Part& p : c.parts) {
            // Part times count from the first part, so the clock moves by the difference: times of
            // 0, 500 and 1900 give pauses of 500 and 1400 ms.
            sim::advance_ms(p.at - at);
            at = p.at;
            receive(p.bytes);
        }
        // Compared as Shift-JIS bytes, since some cases are about which bytes of a pair survive.
        // On a blank row find_last_not_of gives npos, and npos + 1 is 0, so the whole row is
        // erased.
        std::string row = sim::row_sjis(21);
        row.erase(row.find_last_not_of(' ') + 1);
        EXPECT_EQ(row, c.row) << SCREEN_DUMP();
        // Text on row 20 would mean that part of a sequence had been taken for a line end.
        EXPECT_EQ(trimmed_row(20), "") << "one line";
        EXPECT_TRUE(rx_line.empty());
        EXPECT_EQ(received.esc_state, ESC_NONE);
    }
}

// However long a control string is, nothing of its body is text: it is
// skipped to its end (BEL, ST or the line end), and the text after that end
// is shown and logged as it is.
TEST_F(ReceivedTest, LongStringIsDroppedWhole) {
    struct End {
        const char* name;
        std::string bytes;
        std::string before_row;  // the row above the text after it
    };
    // BEL and ST close only the string, so the "a" before it and the text after it share one line,
    // "aafter". A line end closes the string and the line too: "a" moves up to row 20 and "after"
    // stands alone.
    const End ends[] = {{"BEL", "\x07", ""}, {"ST", "\x1b\\", ""}, {"line end", "\r\n", "a"}};
    // The lengths fall just below, on and just above 4096, and then far beyond it, so a limit on
    // the bytes held for a string would show as body text on the screen or in the log.
    for (size_t length : {4095u, 4096u, 4097u, 5000u, 100000u}) {
        for (const End& e : ends) {
            SCOPED_TRACE(std::to_string(length) + " bytes ended by " + e.name);
            reset_everything();
            use_pattern("[::]");
            open_line();
            environment_record.log_mode = 2;
            environment_record.time_options = 0;
            environment_record.log_path.set("C:\\HARUMO\\");
            open_log(false);
            ASSERT_TRUE(log_state.log_open);
            // A title of the length asked, in the host's reads of 1000 bytes.
            const std::string body = "0;" + std::string(length - 2, 'T');
            receive("a\x1b]");
            // Sending in portions keeps each receive() well under its bound on polls, even for the
            // body of 100000 bytes. It also makes the skipping carry on from one delivery to the
            // next.
            for (size_t at = 0; at < body.size(); at += 1000) receive(body.substr(at, 1000));
            receive(e.bytes + "after\r\n");
            // The log is closed before it is read back, so that what was written is in the file.
            close_log();
            const std::string last = e.before_row.empty() ? "aafter" : "after";
            EXPECT_EQ(trimmed_row(21), last) << SCREEN_DUMP();
            EXPECT_EQ(trimmed_row(20), e.before_row);
            EXPECT_EQ(sim::read_file("C:\\HARUMO\\CB.C20"),
                      (e.before_row.empty() ? "" : e.before_row + "\r\n") + last + "\r\n");
            EXPECT_TRUE(rx_line.empty());
            EXPECT_EQ(received.esc_state, ESC_NONE);
        }
    }
}

// A control string left open ends at the line end, which ends its line:
// the lines after it arrive as they are.
TEST_F(ReceivedTest, OpenStringEndsAtTheLineEnd) {
    struct Case {
        const char* name;
        std::string first, second;  // the host's bytes, a moment apart
        std::string row20, row21;
    };
    // In the first case the BEL comes after the string has already ended, so it is an ordinary
    // control character and vanishes, leaving "yb". In the last, the second line holds nothing but
    // an open string: it is empty and takes no row, so "a" is directly above Jiro's line.
    const Case cases[] = {
        {"OSC", "a\x1b]0;x\r\ny\x07" "b\r\n", "", "a", "yb"},
        {"DCS", "a\x1bPzz\nb\r\n", "", "a", "b"},
        {"APC at ESC", "a\x1b_x\x1b", "\nb\r\n", "a", "b"},
        {"SOS and PM", "a\x1bXs\r\n\x1b^p\n", "[a:b:Jiro]yo\r\n", "a", "[a:b:Jiro]yo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        use_pattern("[::]");
        open_line();
        receive(c.first);
        // The pause is far shorter than the one that ends a sequence by itself, so it is the line
        // end that has to close the string.
        sim::advance_ms(100);
        receive(c.second);
        EXPECT_EQ(trimmed_row(20), c.row20) << SCREEN_DUMP();
        EXPECT_EQ(trimmed_row(21), c.row21);
        EXPECT_TRUE(rx_line.empty());
        EXPECT_EQ(received.esc_state, ESC_NONE);
    }
}

// Over a shared line too, an ESC whose sequence never comes takes nothing
// of the line after it, nor of the next line.
TEST_F(ReceivedTest, EscapeLeftOpenTakesNothingLater) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        reset_everything();
        use_pattern("[::]");
        sim::set_shared_line(shared);
        open_line();
        receive("\x1b");
        // Five seconds is well past the gap that ends a sequence, so the "[" that comes next must
        // be the start of Jiro's line and not the second byte of a control sequence.
        sim::advance_ms(5000);
        receive("[a:b:Jiro]yo\r\n");
        EXPECT_EQ(trimmed_row(21), "[a:b:Jiro]yo");
        EXPECT_EQ(rx_handle.view(), padded("Jiro"));
        // Nor does one at a line end, nor one cut by it.
        receive("a\x1b\r\n[a:b:Ken]hi\x1b[1\n[a:b:Taro]yo\r\n");
        // The ESC just before the CR and the "ESC [1" cut by the LF both disappear, but the line
        // ends themselves still count, so three separate lines arrive.
        EXPECT_EQ(trimmed_row(19), "a");
        EXPECT_EQ(trimmed_row(20), "[a:b:Ken]hi");
        EXPECT_EQ(trimmed_row(21), "[a:b:Taro]yo");
    }
}

TEST_F(ReceivedTest, SecretPromptNamesThePasswordAndEndsInAColon) {
    struct Case {
        std::string line;  // Shift-JIS
        bool secret;
    };
    // Two things are needed: a word for password or passphrase, in English in either case or in
    // Japanese, and a colon as the last character, half or full width, with only blanks after it.
    // "password: x" fails on the text behind the colon, "Password? " on the missing colon. In the
    // 83h case the "p" belongs to a double-byte character, which leaves only "assword".
    const Case cases[] = {
        {"Password: ", true},
        {"password:", true},
        {"[sudo] password for taro: ", true},
        {"Enter passphrase for key '/root/.ssh/id_ed25519': ", true},
        {"taro@example.org's PASSWORD:  ", true},
        {sj("パスワード： "), true},
        {sj("新しいパスワード:　"), true},
        {"Password", false},
        {"Password? ", false},
        {"login: ", false},
        {"password: x", false},
        {"Your password has expired.", false},
        {sj("ログイン名： "), false},
        // the "p" is the second byte of a double-byte character
        {"\x83password: ", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.line));
        EXPECT_EQ(is_secret_prompt(c.line), c.secret);
    }
}

TEST_F(ReceivedTest, LeadByteWithoutTrailDoesNotSwallowTheLineEnd) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        reset_everything();
        use_pattern("[::]");
        sim::set_shared_line(shared);
        open_line();
        // 88h waits for a trail byte, and neither LF nor CR can be one. The lead byte is dropped
        // and the line end still acts; if it were taken as the trail, two speakers' lines would
        // run together.
        receive("[a:b:Taro]hi\x88\n[a:b:Jiro]yo\x88\r\n[a:b:Hanako]" + sj("日本") + "\r\n");
        EXPECT_EQ(trimmed_row(19), "[a:b:Taro]hi") << SCREEN_DUMP();
        EXPECT_EQ(trimmed_row(20), "[a:b:Jiro]yo");
        EXPECT_EQ(trimmed_row(21), "[a:b:Hanako]日本");
    }
    // A lead byte handed over alone still pairs with the byte after it.
    reset_everything();
    // process_char is called directly here, past poll_line. 93h and FAh together make one
    // character. Afterwards 88h meets a blank, which is no trail byte, so the 88h is dropped and
    // the blank is kept.
    process_char(0x93);
    process_char(0xFA);
    EXPECT_EQ(rx_line.view(), sj("日"));
    process_char(0x88);
    process_char(' ');
    EXPECT_EQ(rx_line.view(), sj("日") + " ");
}

// A line longer than the 256 bytes held goes as whole lines of up to 256
// bytes: nothing of it is lost, and its rest is plain text, never a
// speaker's line of its own.
TEST_F(ReceivedTest, OverLongLineGoesOnAsTheNextLine) {
    struct Case {
        const char* name;
        std::string line;
        std::vector<size_t> breaks;  // where the line is broken
    };
    std::string letters;
    for (int i = 0; i < 600; ++i) letters += (char)('a' + i % 26);
    // A line of exactly 256 bytes has no break and must not leave an empty line behind. In "pair
    // at the end", 255 letters and a two-byte character would make 257 bytes, so the break comes
    // at 255.
    const Case cases[] = {
        {"plain", letters.substr(0, 300), {256}},
        {"exactly 256", letters.substr(0, 256), {}},
        {"twice", letters, {256, 512}},
        // the double-byte character does not fit whole: it starts the rest
        {"pair at the end", std::string(255, 'a') + sj("日") + "bcd", {255}},
        // the rest looks like a speaker's line, but is not one
        {"speaker in the rest", std::string(256, 'x') + "[a:b:Jiro]hi", {256}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        use_pattern("[::]");
        environment_record.log_mode = 1;
        environment_record.time_options = 0;
        environment_record.log_path.set("C:\\HARUMO\\");
        open_line();
        open_log(false);
        ASSERT_TRUE(log_state.log_open);
        receive(c.line + "\r\n[a:b:Ken]yo\r\n");
        close_log();
        std::string expected;
        size_t at = 0;
        // Runs once more than there are breaks, the last time up to the end of the line. Pieces
        // start afresh after each break: 300 letters give 79, 79, 79 and 19 up to byte 256, then
        // one piece of 44.
        for (size_t b = 0; b <= c.breaks.size(); ++b) {
            const size_t end = b < c.breaks.size() ? c.breaks[b] : c.line.size();
            // each line in pieces of 79 columns
            for (size_t p = at; p < end; p += 79) expected += c.line.substr(p, std::min<size_t>(79, end - p)) + "\r\n";
            at = end;
        }
        expected += "[a:b:Ken]yo\r\n";
        EXPECT_EQ(sim::read_file("C:\\HARUMO\\CB.C20"), expected);
        // Jiro's name stands in the rest of an over-long line. If that rest were parsed for a
        // speaker, he would be counted as a second member.
        EXPECT_EQ(members.member_count, 1) << "Ken alone";
        EXPECT_EQ(rx_handle.view(), padded("Ken")) << "the line after it is read as ever";
        EXPECT_TRUE(rx_line.empty());
    }
}

// A speaker's long remark keeps its speaker on its first part; the rest
// goes to the same window, in the same colour, and with no marker.
TEST_F(ReceivedTest, OverLongRemarkGoesOnInItsWindow) {
    environment_record.backlog_lines = 25;
    // The backlog size is set before the store is made, and the highlighted handle is entered
    // before the remark arrives.
    store_init();
    highlight.highlight_handles[0].set(padded("Taro"));
    layout_split(2);
    // The prefix "[a:b:Taro]" takes 10 bytes, so the 246 y's fill the line to exactly 256 and the
    // 44 z's are the whole of the rest.
    const std::string remark = std::string(246, 'y') + std::string(44, 'z');
    receive("[a:b:Taro]" + remark + "\r\n");
    ASSERT_EQ(windows.slots[1].slot_name.view(), padded("Taro"));
    EXPECT_EQ(windows.slots[1].slot_history[SLOT_HISTORY].str(), std::string(44, 'z')) << SCREEN_DUMP();
    // Window pieces are 78 columns wide, and the newest is at index SLOT_HISTORY. The first part
    // gives three full pieces and one of 246 - 234 = 12, which stands just before the z's.
    EXPECT_EQ(windows.slots[1].slot_history[SLOT_HISTORY - 1].str(), std::string(246 - 3 * 78, 'y'));
    EXPECT_EQ(windows.slots[24].slot_history[SLOT_HISTORY].str(), "") << "nothing in the others window";
    EXPECT_EQ(sim::text_at(2, 1, 2), "●") << SCREEN_DUMP();
    // The first part takes rows 2 to 5, so the rest is on row 6. It starts with a full-width blank
    // where the marker would be.
    EXPECT_EQ(trimmed_row(6), "　" + std::string(44, 'z')) << "no marker on the rest";
    EXPECT_EQ(members.member_count, 1);
    // In the scroll-back, all of it, highlighted as the remark.
    std::string stored;
    for (int pos = 0; pos < backscroll.write_pos; ++pos) {
        // In a stored record byte 0 is the attribute and the text begins at byte 2, 80 columns
        // padded with blanks. The padding is cut off before the pieces are joined; the remark has
        // no blanks of its own that this could lose.
        const uint8_t* r = backscroll.store_base + pos * RECORD_SIZE;
        EXPECT_EQ(r[0], ATTR_GREEN) << pos;
        std::string text((const char*)r + 2, 80);
        stored += text.substr(0, text.find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(stored, "[a:b:Taro]" + remark);
}

// 200 letters make pieces of 79, 79 and 42, the last of them on the bottom row.
TEST_F(ReceivedTest, LongLineIsShownInPiecesOf79Columns) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += (char)('a' + i % 26);
    receive(text + "\r\n");
    EXPECT_EQ(trimmed_row(19), text.substr(0, 79)) << SCREEN_DUMP();
    EXPECT_EQ(trimmed_row(20), text.substr(79, 79));
    EXPECT_EQ(trimmed_row(21), text.substr(158));
}

TEST_F(ReceivedTest, LoggedLinesAreWrittenAsTheirPieces) {
    environment_record.log_mode = 1;
    environment_record.time_options = 0;
    environment_record.show_commands = 1;
    environment_record.log_path.set("C:\\HARUMO\\");
    open_log(false);
    ASSERT_TRUE(log_state.log_open) << "the log file opens";
    std::string text;
    for (int i = 0; i < 200; ++i) text += (char)('a' + i % 26);
    // Of the lines after the long one, the command is shown but kept out of the log by mode 1, and
    // the empty line writes nothing. In the file, "last" therefore follows the third piece
    // directly.
    receive(text + "\r\n[a:b:Taro]a|b[c]\r\n\r\nlast\r\n");
    close_log();
    // 20 December: CB.C20
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\CB.C20"),
              text.substr(0, 79) + "\r\n" + text.substr(79, 79) + "\r\n" + text.substr(158) + "\r\nlast\r\n");
}

TEST_F(ReceivedTest, EmptyLineYieldsNothing) {
    receive("[a:b:Taro]hi\r\n");
    // Lines with nothing left once control characters and escape sequences are gone count as empty
    // too. They must not scroll, so the remark stays on row 21 with a blank row above it through
    // all four.
    for (std::string empty : {"\r\n"s, "\n"s, "\t\x07\r\n"s, "\x1b[0m\r\n"s}) {
        receive(empty);
        EXPECT_EQ(trimmed_row(20), "");
        EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hi") << SCREEN_DUMP();
        EXPECT_TRUE(rx_line.empty());
    }
}

TEST_F(ReceivedTest, StreamScrollsOnlyTheLowerRowsUnderAView) {
    struct Case {
        UpperMode upper_mode;
        int keep_row;  // where the marker of row 10 ends up
    };
    // Two lines arrive. In the normal mode the whole area scrolls and the marker goes from row 10
    // to row 8; with either view over the upper rows, the marker must stay where it is.
    for (Case c : {Case{UPPER_NORMAL, 8}, Case{UPPER_SCROLLBACK, 10}, Case{UPPER_FILE_VIEW, 10}}) {
        SCOPED_TRACE(c.upper_mode);
        reset_everything();
        use_pattern("[::]");
        open_line();
        scr::set_cursor(10, 1);
        scr::print("KEEP");
        upper_mode = c.upper_mode;
        receive("one\r\ntwo\r\n");
        EXPECT_EQ(trimmed_row(c.keep_row), "KEEP") << SCREEN_DUMP();
        EXPECT_EQ(trimmed_row(20), "one");
        EXPECT_EQ(trimmed_row(21), "two");
    }
}

// A remark equal to the line last sent is taken as the user's own, and its speaker becomes
// my_handle. "hi" does not match and teaches nothing; a matching text without a speaker has no
// handle to teach.
TEST_F(ReceivedTest, OwnRemarkTeachesTheUsersHandle) {
    line.last_sent.set("hello");
    receive("[a:b:Taro]hi\r\n");
    EXPECT_TRUE(my_handle.empty());
    receive("[a:b:Taro]hello\r\n");
    EXPECT_EQ(my_handle.view(), padded("Taro"));
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hello") << "still shown";
    EXPECT_EQ(environment_record.auto_window, 1) << "the window setting is restored";
    receive("hello\r\n");  // no speaker: nothing learned
    EXPECT_EQ(my_handle.view(), padded("Taro"));
}

TEST_F(ReceivedTest, OwnRemarkGetsNoWindowByItself) {
    struct Case {
        bool offline;
        bool registered;  // a window was given to the user's handle by hand
        bool window;
    };
    // The user's own remark opens no window while online. Offline it does, as any other speaker's
    // would, and a window already given to the handle by hand is kept.
    for (Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
        SCOPED_TRACE(std::to_string(c.offline) + std::to_string(c.registered));
        reset_everything();
        use_pattern("[::]");
        environment_record.auto_window = 1;
        offline_test = c.offline;
        open_line();
        if (c.registered) windows.slots[3].slot_name.set(padded("Taro"));
        line.last_sent.set("hello");
        receive("[a:b:Taro]hello\r\n");
        bool found = false;
        // Slots are counted from 1. The whole table is searched, because a window registered by
        // hand may be in a slot other than the first.
        for (int s = 1; s <= WINDOW_SLOTS; ++s) found = found || windows.slots[s].slot_name.view() == padded("Taro");
        EXPECT_EQ(found, c.window);
        EXPECT_EQ(environment_record.auto_window, 1);
    }
    // Another speaker's remark does get one.
    receive("[a:b:Jiro]hi\r\n");
    // The last case left Taro in slot 3, so slot 1 is still free and goes to Jiro.
    EXPECT_EQ(windows.slots[1].slot_name.view(), padded("Jiro"));
}

TEST_F(ReceivedTest, ShownPiecesGoToTheScrollBackStore) {
    environment_record.backlog_lines = 25;
    store_init();
    environment_record.show_commands = 0;
    receive("[a:b:Taro]hi\r\n[a:b:Taro]a|b[c]\r\n\r\n" + std::string(100, 'x') + "\r\n");
    std::vector<std::string> stored;
    for (int pos = 0; pos < backscroll.write_pos; ++pos) {
        const uint8_t* r = backscroll.store_base + pos * RECORD_SIZE;
        EXPECT_EQ(r[0], 7);
        std::string text((const char*)r + 2, 80);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        stored.push_back(text);
    }
    // The hidden command and the empty line leave no record. The 100 x's are stored as they are
    // shown, in pieces of 79 and 21.
    EXPECT_EQ(stored, (std::vector<std::string>{"[a:b:Taro]hi", std::string(79, 'x'), std::string(21, 'x')}));
}

TEST_F(ReceivedTest, HighlightKindSetsTheColour) {
    highlight.highlight_handles[0].set(padded("Taro"));
    ASSERT_TRUE(is_highlighted(padded("Taro"))) << "a handle in the table is highlighted";
    struct Case {
        bool monochrome;
        std::string line;
        int kind;
        uint8_t stored;  // the attribute kept with the line
        uint8_t shown;   // the attribute on the screen
    };
    // Kind 1 means that the speaker is in the highlight table, kind 2 that the remark contains the
    // user's handle; a line without a speaker gets neither. In monochrome the store still keeps
    // which colour it was, in reverse, while the screen shows reverse white for both.
    const Case cases[] = {
        {false, "[a:b:Jiro]hi", 0, ATTR_WHITE, ATTR_WHITE},
        {false, "[a:b:Taro]hi", 1, ATTR_GREEN, ATTR_GREEN},
        {false, "[a:b:Jiro]hi Me", 2, ATTR_YELLOW, ATTR_YELLOW},
        {false, "[a:b:Taro]hi Me", 1, ATTR_GREEN, ATTR_GREEN},  // kind 1 wins
        {false, "Me here", 0, ATTR_WHITE, ATTR_WHITE},          // no speaker
        {true, "[a:b:Taro]hi", 1, ATTR_REV_GREEN, ATTR_REV_WHITE},
        {true, "[a:b:Jiro]hi Me", 2, ATTR_REV_YELLOW, ATTR_REV_WHITE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line + (c.monochrome ? " (mono)" : ""));
        reset_everything();
        use_pattern("[::]");
        environment_record.highlight_to_me = 1;
        environment_record.backlog_lines = 25;
        // The reset empties the table filled before the loop, so the handle is entered again for
        // each case.
        highlight.highlight_handles[0].set(padded("Taro"));
        my_handle.set(padded("Me"));
        if (c.monochrome) {
            environment_record.monochrome = 1;
            set_monochrome();
        }
        store_init();
        open_line();
        receive(c.line + "\r\n");
        EXPECT_EQ(received.rx_highlight, c.kind);
        EXPECT_EQ(sim::attr_at(21, 1), c.shown);
        // The first byte of the store is the attribute of its first record, which is the one line
        // just received.
        EXPECT_EQ(backscroll.store_base[0], c.stored);
    }
}

// The empty remark equals the empty last_sent. Without a check for that, the first speaker to send
// an empty remark would be taken for the user.
TEST_F(ReceivedTest, EmptyRemarkIsNotTakenForTheUsersOwn) {
    // Before anything was sent, last_sent is empty.
    receive("[a:b:Taro]\r\n");
    EXPECT_TRUE(my_handle.empty());
}

// Whatever the host sends, nothing breaks.
TEST_F(ReceivedTest, ArbitraryBytesAreSafe) {
    const char* patterns[] = {"[::]", "(,)", "～<>", "無>", ">", ""};
    uint32_t seed = 12345;
    // The fixed seed gives the same bytes on every run, so a failure can be repeated. It is not
    // reset between patterns, so they do not all get the same stream.
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    const char alphabet[] = "[]():,<>|\x1b\r\n\x88\x81\x5D\x7C\x00 aZ";
    for (const char* p : patterns) {
        SCOPED_TRACE(p);
        use_pattern(p);
        line.last_sent.set("a");
        std::string bytes;
        for (int i = 0; i < 5000; ++i) {
            uint8_t r = next();
            // Odd values of r send a second, arbitrary byte; even ones pick from the alphabet of
            // line ends, escapes, lead bytes and pattern characters. The - 1 leaves out the
            // literal's terminator but not the zero byte written inside it.
            bytes += (r & 1) ? (char)next() : alphabet[r % (sizeof alphabet - 1)];
        }
        receive(bytes + "\r\n");
        // These hold whatever came in: the line being gathered does not pass 256 bytes, and a
        // handle is either empty or padded to exactly 20.
        EXPECT_LE(rx_line.size(), 256);
        EXPECT_TRUE(rx_handle.empty() || rx_handle.size() == 20);
    }
}

}  // namespace
