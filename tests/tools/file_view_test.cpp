/*
 * Tests the file view that takes the upper rows while the talk stream goes on below: what counts
 * as text, scrolling and jumping, copying, closing, and sending a file to the line. The fixture
 * stores thirty talk lines, and open_file() writes a file and shows it. The tests then call the
 * view's functions directly and compare the screen rows with the expected lines. Reading, copying
 * and sending share one open file handle, so several tests move the page afterwards to show that
 * the position was put back. Browser tests queue their keys before the call that opens the
 * browser, as it returns only when a file is shown or the user cancels.
 */
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "chat/line.h"
#include "chat/windows.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"
#include "tools/file_select.h"
#include "tools/file_view.h"

namespace {

constexpr const char* VIEW_PATH = "C:\\DOCS\\VIEW.TXT";

// "line01\r\n" .. up to n lines.
std::string numbered_lines(int n, const char* stem = "line", const char* end = "\r\n") {
    std::string s;
    for (int i = 1; i <= n; ++i) s += numbered(stem, i) + end;
    return s;
}

// The stream holds talk01 .. talk30; function keys 1 to 5 carry the layouts
// 37 to 41.
class FileViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        run_flags.program_dir.set("C:\\HARUMO\\");
        environment_record.backlog_lines = 50;
        store_init();
        // Thirty lines stay below the backlog of fifty, so none is lost and talk30 is the newest,
        // on row 21.
        for (int i = 1; i <= 30; ++i) store_line(ATTR_WHITE, numbered("talk", i));
        redraw_stream();
        for (int k = 1; k <= 5; ++k) key_table[k] = (uint8_t)(36 + k);
    }
    void open_file(const std::string& bytes, const char* path = VIEW_PATH) {
        sim::write_file(path, bytes);
        // ASSERT_TRUE needs a function that returns void, and a failure here leaves open_file()
        // alone; the calling test goes on.
        ASSERT_TRUE(open_view(sj(path))) << SCREEN_DUMP();
    }
    // Rows 1 to 14 with their right blanks removed.
    std::vector<std::string> page() {
        std::vector<std::string> rows;
        for (int r = 1; r <= VIEW_ROWS; ++r) rows.push_back(trimmed_row(r));
        return rows;
    }
    // The page expected when lines first..last of numbered_lines are shown.
    std::vector<std::string> numbered_page(int first, int last, const char* stem = "line") {
        std::vector<std::string> rows;
        for (int i = first; i <= last; ++i) rows.push_back(numbered(stem, i));
        while (rows.size() < (size_t)VIEW_ROWS) rows.push_back("");
        return rows;
    }
};

// ---- what counts as text ----

TEST_F(FileViewTest, TextFileAllowsAtMostTenControlCharactersInTheFirstHundred) {
    // These 50 characters are 100 bytes once converted. Counted by bytes, the escapes after them
    // would lie past the first hundred and the file would pass as text; counted by characters they
    // are numbers 51 to 61.
    const std::string db50 = [] {
        std::string s;
        for (int i = 0; i < 50; ++i) s += sj("日");
        return s;
    }();
    struct Case {
        const char* name;
        std::string bytes;
        bool text;
    };
    const Case cases[] = {
        {"empty file", "", true},
        {"short CR LF lines", std::string(60, 'a') + std::string(40, '\r') + "\n\r\n\r\n\t\v\f", true},
        {"only line ends", [] { std::string s; for (int i = 0; i < 80; ++i) s += "\r\n"; return s; }(), true},
        {"ten escapes", "abc" + std::string(10, '\x1b') + "def", true},
        {"eleven escapes", "abc" + std::string(11, '\x1b') + "def", false},
        {"ten backspaces", std::string(10, '\b') + "x", true},
        {"eleven backspaces", std::string(11, '\b') + "x", false},
        {"eleven escapes after the first hundred", std::string(100, 'a') + std::string(11, '\x1b'), true},
        {"a double-byte character counts as one", db50 + std::string(11, '\x1b'), false},
        {"NUL and end-of-file marks do not count", std::string(100, '\0') + std::string(50, '\x1a') + std::string(11, '\x01'), false},
        {"codes 14 to 31 count", std::string(11, '\x0e'), false},
        {"codes 9 to 13 do not", std::string(30, '\t') + std::string(30, '\v') + std::string(30, '\f'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::write_file(VIEW_PATH, c.bytes);
        // The check reads from the handle it is given, so each case opens its file anew and closes
        // it afterwards.
        int h = dos::open(sj(VIEW_PATH), dos::Mode::read);
        ASSERT_GE(h, 0);
        EXPECT_EQ(is_text_file(h), c.text);
        dos::close(h);
    }
}

// ---- opening and showing ----

TEST_F(FileViewTest, OpeningShowsTheStartAboveTheLabelledSeparator) {
    layout_split(3);
    open_file(numbered_lines(20));
    EXPECT_EQ(upper_mode, UPPER_FILE_VIEW);
    EXPECT_TRUE(view_is_active());
    // The view has rows 1 to 14 and the separator is row 15, so 14 of the 20 lines fit.
    EXPECT_EQ(page(), numbered_page(1, 14)) << SCREEN_DUMP();
    EXPECT_EQ(file_view.view_lines, 14);
    EXPECT_EQ(sim::char_at(15, 1), GRAPH_HORIZONTAL);
    EXPECT_EQ(sim::char_at(15, 80), GRAPH_HORIZONTAL);
    EXPECT_EQ(sim::text_at(15, 37, 42), " file ");
    for (int c = 37; c <= 42; ++c) EXPECT_EQ(sim::attr_at(15, c), ATTR_YELLOW) << c;
    EXPECT_EQ(trimmed_row(21), "talk30") << "the stream goes on below";
    EXPECT_EQ(windows.window_count, 1);
    // Opening the view reduces the windows to one, so the split of three has to be remembered
    // separately.
    EXPECT_EQ(windows.saved_layout, 3) << "kept for the return";
    EXPECT_TRUE(label_flags[1] & LABEL_ON);
    EXPECT_FALSE(label_flags[4] & LABEL_ON);
}

TEST_F(FileViewTest, FileThatCannotBeOpenedChangesNothing) {
    const std::string before = sim::dump();
    EXPECT_FALSE(open_view(sj("C:\\DOCS\\NONE.TXT")));
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(sim::dump(), before);
}

TEST_F(FileViewTest, ShownLinesAreFittedToSeventyNineColumns) {
    const std::string db = [] {
        std::string s;
        for (int i = 0; i < 45; ++i) s += "日";
        return s;
    }();
    // The last literal is split after \x07 because a following "c" would be read as another hex
    // digit of the escape.
    open_file(std::string(300, 'a') + "\r\n" + sj(db) + "\r\n" + "a\tb\x07" + "c\r\n");
    EXPECT_EQ(trimmed_row(1), std::string(79, 'a'));
    EXPECT_EQ(sim::char_at(1, 80), ' ');
    // 45 characters need 90 columns. 39 of them take 78, and a fortieth would need column 80, so
    // column 79 stays blank. The factor 3 is the UTF-8 length of one character.
    EXPECT_EQ(trimmed_row(2), db.substr(0, 39 * 3)) << "39 double-byte characters, none split";
    const std::string row3 = trimmed_row(3);
    EXPECT_EQ(row3.substr(0, 2), "a ") << "the tab is expanded";
    EXPECT_EQ(row3.substr(row3.size() - 2), "bc") << "the bell is dropped";
}

// Each form of line ends gives the same lines read forwards and backwards.
TEST_F(FileViewTest, LinesReadTheSameForwardsAndBackwards) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"CR LF", "one\r\ntwo\r\nthree\r\n", {"one", "two", "three"}},
        {"LF only, no end on the last line", "one\ntwo\nthree", {"one", "two", "three"}},
        {"empty lines kept", "\r\none\r\n\r\n\r\ntwo\r\n", {"", "one", "", "", "two"}},
        {"end-of-file mark after the text", "one\r\ntwo\r\n\x1a", {"one", "two"}},
        {"a line longer than the reader keeps", std::string(3000, 'x') + "\r\nafter\r\nend\r\n",
         {std::string(79, 'x'), "after", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every form of line end starts from a fresh screen and store, so the fixture's SetUp() is
        // run by hand after the reset.
        reset_everything();
        SetUp();
        open_file(c.bytes);
        std::vector<std::string> expected = c.lines;
        // Fills up with empty strings to the height of the page. Since blank rows and empty lines
        // look the same there, view_lines is checked separately against the real count.
        expected.resize(VIEW_ROWS);
        EXPECT_EQ(page(), expected);
        const int n = (int)c.lines.size();
        EXPECT_EQ(file_view.view_lines, n);
        // n - 1 steps bring the last line to row 1, and as many steps back must restore the first
        // page. Going back has to find the line starts from the end, which is where the different
        // line ends matter.
        for (int i = 1; i < n; ++i) view_line_forward();
        EXPECT_EQ(trimmed_row(1), c.lines.back());
        EXPECT_EQ(trimmed_row(2), "");
        for (int i = 1; i < n; ++i) view_line_back();
        EXPECT_EQ(page(), expected) << SCREEN_DUMP();
    }
}

TEST_F(FileViewTest, EmptyFileShowsAnEmptyPageThatNothingMoves) {
    open_file("");
    EXPECT_EQ(page(), std::vector<std::string>(VIEW_ROWS, ""));
    EXPECT_EQ(file_view.view_lines, 0);
    const std::string shown = sim::dump();
    // With no lines there is nothing to move to or copy, so each call must leave the screen and
    // the typeahead queue untouched.
    view_to_end();
    view_line_forward();
    view_line_back();
    copy_view_line();
    EXPECT_EQ(sim::dump(), shown);
    EXPECT_TRUE(typeahead_queue.empty());
}

TEST_F(FileViewTest, ShortFileScrollsForwardDownToOneLine) {
    open_file(numbered_lines(10));
    const std::string shown = sim::dump();
    view_to_end();
    EXPECT_EQ(sim::dump(), shown) << "the end is already shown";
    for (int i = 0; i < 9; ++i) view_line_forward();
    EXPECT_EQ(page(), numbered_page(10, 10));
    EXPECT_EQ(file_view.view_lines, 1);
    view_line_forward();
    EXPECT_EQ(page(), numbered_page(10, 10)) << "one line always stays";
    view_line_back();
    EXPECT_EQ(page(), numbered_page(9, 10));
}

TEST_F(FileViewTest, LongFileScrollsAndJumps) {
    open_file(numbered_lines(30));
    view_line_forward();
    EXPECT_EQ(page(), numbered_page(2, 15));
    view_line_back();
    view_line_back();
    EXPECT_EQ(page(), numbered_page(1, 14)) << "nothing before the start";
    view_to_end();
    // The last full page of 30 lines is 17 to 30.
    EXPECT_EQ(page(), numbered_page(17, 30));
    view_line_back();
    EXPECT_EQ(page(), numbered_page(16, 29));
    view_line_forward();
    view_line_forward();
    EXPECT_EQ(page(), numbered_page(18, 30)) << "past the end the page shrinks";
    view_to_end();
    EXPECT_EQ(page(), numbered_page(18, 30)) << "the end is shown already";
    view_to_start();
    EXPECT_EQ(page(), numbered_page(1, 14));
    EXPECT_EQ(sim::text_at(15, 37, 42), " file ");
    view_file_forward(12);
    EXPECT_EQ(page(), numbered_page(13, 26)) << "the mouse's twelve steps";
    view_file_back(12);
    EXPECT_EQ(page(), numbered_page(1, 14));
}

TEST_F(FileViewTest, ShiftTurnsTheJumpsAroundAndKeepsScrolling) {
    open_file(numbered_lines(30));
    sim::set_held(kbd::SHIFT);
    view_to_start();
    EXPECT_EQ(page(), numbered_page(17, 30)) << "shifted start goes to the end";
    view_to_end();
    EXPECT_EQ(page(), numbered_page(1, 14)) << "shifted end goes to the start";
    view_line_forward();
    EXPECT_EQ(page(), numbered_page(30, 30)) << "held: on until one line remains";
    view_line_back();
    EXPECT_EQ(page(), numbered_page(1, 14)) << "held: back to the start of the file";
    sim::set_held(0);
    last_key = kbd::KEY_CLS;
    // The state recorded with the key says SHIFT, but for CLS that must not reverse the jump.
    // SHIFT is released first, so the recorded state is what is being tested.
    key_reader.last_key_shift = kbd::SHIFT;
    view_to_end();
    EXPECT_EQ(page(), numbered_page(17, 30)) << "SHIFT with CLS is not a shifted key";
}

TEST_F(FileViewTest, CopyPutsTheTopLineIntoTheInputLine) {
    open_file(std::string(300, 'b') + "\r\nsecond|(x)[y]\r\nthird\r\n");
    copy_view_line();
    // The line is copied as shown, cut to 79 columns, not in its full length of 300.
    EXPECT_EQ(typeahead_queue.str(), std::string(79, 'b'));
    typeahead_queue.clear();
    view_line_forward();
    copy_view_line();
    EXPECT_EQ(typeahead_queue.str(), "second|(x)[y]") << "a file line is copied whatever it looks like";
    typeahead_queue.clear();
    // Copying reads the line from the file again. If it left the file position moved, this step
    // would bring up the wrong line.
    view_line_forward();
    EXPECT_EQ(trimmed_row(1), "third") << "copying left the position at the page";
}

// ---- closing ----

TEST_F(FileViewTest, ClosingTheHelpViewReturnsToTheLayoutTheUserHad) {
    sim::write_file("C:\\HARUMO\\CHAT3.HLP", numbered_lines(3, "help"));
    layout_split(3);
    show_help_file();
    ASSERT_EQ(upper_mode, UPPER_FILE_VIEW);
    EXPECT_FALSE(file_view.view_from_browser);
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 3);
    // The value -1 marks that no file is open.
    EXPECT_EQ(file_view.view_handle, -1) << "the file is closed";

    layout_single();
    show_help_file();
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 1);
    // The 21 rows of the stream end with talk30, so row 1 holds talk10 and row 15 holds talk24.
    EXPECT_EQ(trimmed_row(1), "talk10") << "the stream is back on every row";
    EXPECT_EQ(trimmed_row(15), "talk24");
}

TEST_F(FileViewTest, HelpFileComesFromTheProgramDirectory) {
    struct Case {
        const char* name;
        const char* help;   // nullptr: no such file
        const char* keys;
        int mode;
        std::string row1;
        int bells;
    };
    // The key file is used when the help file is missing, but not when the help file exists and is
    // refused. The last case has twelve control characters, over the limit of ten, so the old view
    // stays.
    const Case cases[] = {
        {"help file", "help01\r\n", "F10 45\r\n", 2, "help01", 0},
        {"key file when there is no help file", nullptr, "F10 45\r\n", 2, "F10 45", 0},
        {"neither: the message, and the view is left", nullptr, nullptr, 0, "talk10", 1},
        {"help file that is not text: only the bell", "\x01\x02\x03\x04\x05\x06\x07\x08\x0e\x0f\x10\x11", nullptr, 2,
         "old01", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        SetUp();
        if (c.help) sim::write_file("C:\\HARUMO\\CHAT3.HLP", c.help);
        if (c.keys) sim::write_file("C:\\HARUMO\\CHAT3.KEY", c.keys);
        open_file(numbered_lines(3, "old"));
        // Pretends that the old view came from the browser, so the check below can show that
        // opening the help clears the mark. Otherwise closing the help would lead back to the
        // browser.
        file_view.view_from_browser = true;
        show_help_file();
        EXPECT_EQ(upper_mode, c.mode);
        EXPECT_EQ(trimmed_row(1), c.row1) << SCREEN_DUMP();
        EXPECT_EQ(sim::bells(), c.bells);
        if (c.mode == 2 && c.bells == 0) {
            EXPECT_FALSE(file_view.view_from_browser);
        }
    }
}

// The browser lists C:\DOCS\: 1 the drive change, 2 ".", 3 "..", then the
// files in name order.
class FileViewBrowserTest : public FileViewTest {
protected:
    void SetUp() override {
        FileViewTest::SetUp();
        key_table[6] = 14;
        sim::write_file("C:\\DOCS\\A.TXT", numbered_lines(3, "alpha"));
        // Twenty control characters, well over the ten allowed, make this the file that is
        // refused.
        sim::write_file("C:\\DOCS\\B.BIN", std::string(20, '\x01'));
        sim::write_file("C:\\DOCS\\C.TXT", numbered_lines(3, "gamma"));
        file_select.browse_dir.set("C:\\DOCS\\");
        file_select.browse_started = true;
        file_select.browse_last = 1;
    }
    // Keys that arrive one after the other once the browser runs.
    void keys_later(std::initializer_list<uint16_t> keys) {
        // The keys are 200 ms apart in simulated time, counted from the moment of this call, so it
        // has to come right before the call that reads them.
        long long at = sim::now_ms();
        for (uint16_t k : keys) sim::push_key_at(at += 200, k);
    }
    static constexpr uint16_t DOWN = kbd::KEY_DOWN, CR = 0x0D, ESC = 27;
};

TEST_F(FileViewBrowserTest, ChosenFileIsShownAndRefusedFilesOpenTheBrowserAgain) {
    layout_split(2);
    // Four DOWN keys go from item 1 to item 5, B.BIN. After the refusal the browser opens on item
    // 5 again, so a single DOWN reaches C.TXT.
    keys_later({DOWN, DOWN, DOWN, DOWN, CR,   // B.BIN: not text
                DOWN, CR});                   // on from B.BIN to C.TXT
    browse_and_view();
    EXPECT_EQ(sim::bells(), 1);
    EXPECT_EQ(upper_mode, UPPER_FILE_VIEW);
    EXPECT_TRUE(file_view.view_from_browser);
    EXPECT_EQ(page(), numbered_page(1, 3, "gamma")) << SCREEN_DUMP();
}

TEST_F(FileViewBrowserTest, CancellingTheBrowserLeavesTheNormalScreenAlone) {
    layout_split(2);
    const std::string before = sim::dump();
    keys_later({ESC});
    browse_and_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 2);
    EXPECT_EQ(sim::dump(), before);
}

TEST_F(FileViewBrowserTest, ClosingABrowserViewOpensTheBrowserAgain) {
    layout_split(2);
    keys_later({DOWN, DOWN, DOWN, CR});   // A.TXT
    browse_and_view();
    ASSERT_EQ(page(), numbered_page(1, 3, "alpha")) << SCREEN_DUMP();

    // Queued before the close, because close_upper_view() itself runs the browser. It opens on
    // item 4, A.TXT, and two steps down is item 6.
    keys_later({DOWN, DOWN, CR});         // from A.TXT on to C.TXT
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_FILE_VIEW);
    EXPECT_EQ(page(), numbered_page(1, 3, "gamma")) << SCREEN_DUMP();
    EXPECT_TRUE(file_view.view_from_browser);

    keys_later({ESC});
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL) << "cancelled: the view is left";
    // The split of two outlasts two views opened one after the other; the second must not save its
    // own single window as the user's layout.
    EXPECT_EQ(windows.window_count, 2) << "and the layout is the user's again";
    EXPECT_EQ(file_view.view_handle, -1);
    EXPECT_FALSE(file_view.view_from_browser);
}

// ---- sending ----

// An own line whose host answers every line sent, except that ESC comes
// instead of the answer to line number escape_at.
class FileSendTest : public FileViewTest {
protected:
    void SetUp() override {
        FileViewTest::SetUp();
        environment_record.echo_mode = 1;
        environment_record.active_delimiter.set("[::]");
        open_line();
        ASSERT_TRUE(line.line_open);
        // Runs while sending waits for the host, and returns true when it has supplied input. The
        // counter answered gives each sent line one reply; without the replies the sender would
        // have nothing to go on with.
        sim::on_idle([this] {
            const int sent_lines = count_sent();
            if (sent_lines == 0) return false;
            // The notice is caught at the first idle call after a line has gone out, since it is
            // wiped before send_view_file() returns.
            if (notice_seen.empty()) notice_seen = trimmed_row(22);
            if (sent_lines == escape_at && !escape_pushed) {
                // Keeps ESC to one press, although the condition on sent_lines still holds at the
                // next idle call.
                escape_pushed = true;
                sim::push_key(27);
                return true;
            }
            if (answered >= sent_lines) return false;
            ++answered;
            sim::deliver("[a:b:Host]ok\r\n");
            return true;
        });
    }
    int count_sent() {
        // Each line goes out with a CR at its end, so counting them gives the number of lines
        // sent.
        int n = 0;
        for (char c : sim::sent()) n += c == '\r';
        return n;
    }
    int escape_at = 0;
    bool escape_pushed = false;
    int answered = 0;
    std::string notice_seen;
};

TEST_F(FileSendTest, SendsFromTheFirstShownLineToTheEnd) {
    open_file("skipped\r\n\r\n" + std::string(300, 'c') + "\r\n\x0c\r\nlast\r\n");
    // Moves the empty second line to the top, so "skipped" must not be sent.
    view_line_forward();
    send_view_file();
    // The form feed line has nothing left to show once its control character is dropped, so it
    // goes as a blank just like the empty one. The limit of 256 columns is wider than the 79 the
    // page shows.
    EXPECT_EQ(sim::sent(), " \r" + std::string(256, 'c') + "\r \r" + "last\r")
        << "empty lines go as a blank, long ones are cut at 256 columns";
    EXPECT_NE(notice_seen.find("送信中(ESC=中止)"), std::string::npos) << notice_seen;
    EXPECT_EQ(trimmed_row(22), "") << "the notice is gone";
    // Sending has read to the end of the file. A step forward from the empty top line must still
    // give the long line.
    view_line_forward();
    EXPECT_EQ(trimmed_row(1), std::string(79, 'c')) << "the position is back at the page";
}

TEST_F(FileSendTest, EscapeStopsAfterTheLineInProgressAndSendingStartsAgainAtThePage) {
    open_file(numbered_lines(5));
    escape_at = 2;
    send_view_file();
    EXPECT_EQ(sim::sent(), "line01\rline02\r");
    sim::sent().clear();
    // Goes with the cleared text: count_sent() starts again at 0, and an old count of answers
    // would leave the first lines unanswered. escape_pushed stays set, so the second run is not
    // interrupted.
    answered = 0;
    send_view_file();
    EXPECT_EQ(sim::sent(), "line01\rline02\rline03\rline04\rline05\r");
}

TEST_F(FileSendTest, WithoutAViewOnlyTheBellRings) {
    // With no view open there is no file to read, so nothing may reach the line even though it is
    // open.
    send_view_file();
    EXPECT_EQ(sim::bells(), 1);
    EXPECT_EQ(sim::sent(), "");
}

}  // namespace
