// Received tabs, returns and backspaces lay a line out as a terminal lays
// out one line; what the line finally stands as is what the screen, the
// speaker parsing and the log get.
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "screen/backscroll.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

class ReceivedLayoutTest : public SimTest {
protected:
    void start() {
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.show_commands = 1;
        environment_record.log_mode = 1;
        environment_record.receive_bell = 0;
        environment_record.time_options = 0;
        environment_record.backlog_lines = 40;
        environment_record.log_path.set("C:\\HARUMO\\");
        store_init();
        open_line();
        open_log(false);
        ASSERT_TRUE(log_state.log_open);
    }
    void TearDown() override { store_free(); }
    // Each part is one read of the line, taken a character at a time (as
    // while the user types) or in runs (as the key wait takes a burst).
    void receive(const std::vector<std::string>& parts, bool in_runs) {
        for (const std::string& p : parts) {
            sim::deliver(p);
            for (int i = 0; i < 100000 && sim::received_left() > 0; ++i) {
                if (in_runs) poll_received();
                else poll_line();
            }
        }
    }
    std::string log() {
        close_log();
        return sim::read_file("C:\\HARUMO\\CB.C20");
    }
};

std::string repeat(char c, int n) { return std::string((size_t)n, c); }
std::string S(const std::string& utf8) { return sj(utf8); }

// The bytes of each case come in the reads given, then CR LF; the log holds
// the line's pieces as they stand at the line end.
TEST_F(ReceivedLayoutTest, TabReturnAndBackspaceAsATerminal) {
    struct Case {
        const char* what;
        std::vector<std::string> parts;  // Shift-JIS
        std::string logged;              // UTF-8, the log's lines
    };
    const std::string x79 = repeat('x', 79), x80 = repeat('x', 80), x250 = repeat('x', 250);
    const Case cases[] = {
        {"tab to the next stop", {S("a\tb")}, "a       b\r\n"},
        {"tab at a stop goes a whole stop", {S("abcdefgh\tx")}, "abcdefgh        x\r\n"},
        {"tabs alone write nothing", {S("a\t\t")}, "a\r\n"},
        {"tab over text moves only", {S("abcdefghij\r\tZ")}, "abcdefghZj\r\n"},
        {"backspaces, then a character over", {S("abc\b\bZ")}, "aZc\r\n"},
        {"backspace at the start stays", {S("\b\bab")}, "ab\r\n"},
        {"backspace in its own read", {S("abc"), S("\b"), S("Z")}, "abZ\r\n"},
        {"progress line", {S("10%\r50%\r100%")}, "100%\r\n"},
        {"shorter text over longer", {S("100%\r50%")}, "50%%\r\n"},
        {"return at a read's end, then more", {S("abc\r"), S("de")}, "dec\r\n"},
        {"return at a read's end, then the line end", {S("abc\r"), S("")}, "abc\r\n"},
        {"return, then tab past the end", {S("ab\r\tc")}, "ab      c\r\n"},
        {"backspace over a double-byte character", {S("日本\bX")}, "日X \r\n"},
        {"backspaces over two of them", {S("日本\b\bX")}, "X 本\r\n"},
        {"single-byte over the first half", {S("日本\rax")}, "ax本\r\n"},
        {"single-byte over the second half", {S("abcdefg日\r\tX")}, "abcdefg X\r\n"},
        {"double-byte over single-byte ones", {S("abcd\r日")}, "日cd\r\n"},
        {"double-byte over half of one", {S("a日\r日")}, "日 \r\n"},
        {"double-byte split across reads", {S("ab\r日").substr(0, 4), S("日").substr(1)}, "日\r\n"},
        {"return inside a control sequence", {S("abc\x1b[\r1mZ")}, "Zbc\r\n"},
        {"tab at column 79", {S(x79 + "\ty")}, x79 + "\r\n y\r\n"},
        {"tab at column 80", {S(x80 + "\ty")}, x79 + "\r\nx        y\r\n"},
        {"backspace from column 80", {S(x80 + "\bZ")}, x79 + "\r\nZ\r\n"},
        {"tab past the line's room", {S(x250 + "\ty")}, x79 + "\r\n" + x79 + "\r\n" + x79 + "\r\n" + repeat('x', 13) + "\r\ny\r\n"},
    };
    for (bool in_runs : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (in_runs ? " (in runs)" : " (a character at a time)"));
            start();
            std::vector<std::string> parts = c.parts;
            parts.back() += "\r\n";
            receive(parts, in_runs);
            EXPECT_TRUE(rx_line.empty());
            EXPECT_EQ(u8(log()), c.logged);
            store_free();
        }
    }
}

// The speaker and the own remark are found in the line as it stands, and
// the screen and the scroll-back store show it so.
TEST_F(ReceivedLayoutTest, SpeakerAndOwnRemarkFromTheLineAsItStands) {
    start();
    line.last_sent.set("aZc");
    receive({"[a:b:Me]abc\b\bZ\r\n"}, false);
    EXPECT_EQ(my_handle.view(), "Me                  ");
    EXPECT_EQ(rx_remark.view(), "aZc");
    receive({"[a:b:Taro]5%\r[a:b:Taro]9%\r\n"}, false);
    EXPECT_EQ(rx_remark.view(), "9%");
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]9%") << SCREEN_DUMP();
    ASSERT_GT(backscroll.write_pos, 0);
    const char* last = (const char*)backscroll.store_base + (backscroll.write_pos - 1) * RECORD_SIZE + 2;
    EXPECT_EQ(std::string(last, 13), "[a:b:Taro]9% ");
}

// An unfinished line shown once quiet shows as it stands.
TEST_F(ReceivedLayoutTest, PromptShowsAsItStands) {
    start();
    receive({"10%\r50%"}, true);
    show_partial_line_when_quiet();
    sim::advance_ms(PARTIAL_QUIET_MS);
    EXPECT_EQ(show_partial_line_when_quiet(), -1);
    EXPECT_EQ(trimmed_row(21), "50%") << SCREEN_DUMP();
    receive({"\r100%\r\n"}, true);
    EXPECT_EQ(trimmed_row(21), "100%") << SCREEN_DUMP();
    EXPECT_EQ(log(), "100%\r\n");
}

}  // namespace
