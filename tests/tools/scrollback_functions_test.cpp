/*
 * Runs the scroll-back functions against a store of known lines and checks the upper screen, the
 * window layout and the typeahead queue. With 40 lines stored, the stream shows line20 to line40
 * on rows 1 to 21, and the expected rows follow from that. The first line step only opens the
 * view, on those same rows, and later steps move it. Opening gives up a split layout, which
 * closing brings back, so a test that loops closes the view or resets everything between its
 * cases.
 */
#include <cstdio>
#include <string>

#include "app/environment.h"
#include "chat/windows.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"
#include "tools/file_view.h"
#include "tools/search.h"

namespace {

// The scroll-back functions on a 50-record store holding line01 .. line40.
class ScrollbackFunctionsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The size goes in before store_init is called. The 40 lines fit into 50 records, so
        // line01 is still there for the tests that go to the start.
        environment_record.backlog_lines = 50;
        store_init();
        for (int i = 1; i <= 40; ++i) store_line(ATTR_WHITE, numbered("line", i));
        // Function keys 1 to 5: the layouts 37 to 41.
        for (int k = 1; k <= 5; ++k) key_table[k] = (uint8_t)(36 + k);
    }
    // A failed ASSERT leaves only this helper and not the test that called it.
    void split_into(int n) {
        layout_split(n);
        ASSERT_EQ(windows.window_count, n);
    }
    void type_line(const char* utf8) { editor.current.line_left.set(sj(utf8)); }
    bool label_is_on(int key) { return (label_flags[key] & LABEL_ON) != 0; }
};

// saved_layout keeps the 3 while the view runs in a single window. From line20 one step back gives
// line19 and two steps forward give line21, so the view can also move past the place where it
// opened.
TEST_F(ScrollbackFunctionsTest, LineBackFromSplitWindowsSwitchesToTheStreamFirst) {
    split_into(3);
    view_line_back();
    EXPECT_EQ(windows.window_count, 1);
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
    EXPECT_EQ(trimmed_row(1), "line20") << "opened on the stream's rows, no step taken";
    EXPECT_TRUE(label_is_on(1));
    for (int k = 2; k <= 5; ++k) EXPECT_FALSE(label_is_on(k)) << "label " << k;
    EXPECT_EQ(windows.saved_layout, 3);
    view_line_back();
    EXPECT_EQ(trimmed_row(1), "line19");
    view_line_forward();
    view_line_forward();
    EXPECT_EQ(trimmed_row(1), "line21");
}

TEST_F(ScrollbackFunctionsTest, CloseReturnsToTheLayoutTheUserHad) {
    // Either line step opens the view, forward as well as back. Closing returns to three windows
    // here, but to one in the second half, because layout_single was called before the view opened
    // again.
    split_into(3);
    view_line_forward();
    ASSERT_EQ(upper_mode, UPPER_SCROLLBACK);
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 3);

    layout_single();
    view_line_back();
    close_upper_view();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 1);
    EXPECT_EQ(trimmed_row(21), "line40") << "the stream is drawn again";
    EXPECT_EQ(trimmed_row(15), "line34");
}

TEST_F(ScrollbackFunctionsTest, CloseInTheNormalModeDoesNothing) {
    split_into(2);
    const std::string before = sim::dump();
    close_upper_view();
    EXPECT_EQ(sim::dump(), before);
    EXPECT_EQ(windows.window_count, 2);
}

TEST_F(ScrollbackFunctionsTest, StartAndEndSwapWhenShifted) {
    // SHIFT exchanges the two functions, so 16 with SHIFT goes to the end. CLS, EL and DUP are
    // exceptions: with one of them in last_key, SHIFT is ignored and the function keeps its own
    // direction.
    const struct {
        const char* what;
        void (*function)();
        uint8_t held;
        uint16_t key;
        bool to_start;
    } cases[] = {
        {"16", view_to_start, 0, kbd::KEY_PF1, true},
        {"17", view_to_end, 0, kbd::KEY_PF1, false},
        {"16 shifted", view_to_start, kbd::SHIFT, kbd::KEY_PF1, false},
        {"17 shifted", view_to_end, kbd::SHIFT, kbd::KEY_PF1, true},
        {"16 with SHIFT on CLS", view_to_start, kbd::SHIFT, kbd::KEY_CLS, true},
        {"17 with SHIFT on EL", view_to_end, kbd::SHIFT, kbd::KEY_EL, false},
        {"17 with SHIFT on DUP", view_to_end, kbd::SHIFT, kbd::KEY_DUP, false},
    };
    for (const auto& c : cases) {
        view_line_back();
        view_line_back();   // somewhere in the middle: line19 on top
        // The functions are called directly and not through a key press, so the held keys and
        // last_key have to be set by hand first.
        sim::set_held(c.held);
        last_key = c.key;
        c.function();
        sim::set_held(0);
        // The start shows the oldest line on row 1; the end the stream's rows.
        if (c.to_start) EXPECT_EQ(trimmed_row(1), "line01") << c.what;
        else EXPECT_EQ(trimmed_row(1), "line20") << c.what;
        // Back to the normal mode, so that the first view_line_back of the next case opens the
        // view again instead of moving it.
        close_upper_view();
    }
}

TEST_F(ScrollbackFunctionsTest, StartAndEndDoNothingInTheNormalMode) {
    const std::string before = sim::dump();
    // Unlike the line steps, these two do not open the view; they act only when it is already
    // open.
    view_to_start();
    view_to_end();
    EXPECT_EQ(sim::dump(), before);
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
}

TEST_F(ScrollbackFunctionsTest, SearchShowsTheFoundLineOnTop) {
    split_into(2);
    // Blanks and commas around the text are left out, so the search is for line28. It runs towards
    // older lines and starts above the top one: with line28 on top, the text "line" finds line27
    // and not line28 again.
    type_line("  ,line28,　");
    search_view();
    EXPECT_EQ(windows.window_count, 1);
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
    EXPECT_EQ(trimmed_row(1), "line28");
    EXPECT_EQ(current_line(), sj("  ,line28,　")) << "the input line is left as it was";
    type_line("line");
    search_view();
    EXPECT_EQ(trimmed_row(1), "line27") << "the next search goes on from the top line";
}

TEST_F(ScrollbackFunctionsTest, SearchThatCannotRunOrFindsNothingChangesNothing) {
    split_into(2);
    const std::string before = sim::dump();
    // In turn: nothing left after trimming, nothing typed, 81 bytes, which is one too many, and a
    // text that is not in the store. The split windows must survive all four.
    for (const std::string& text : {std::string(" , 　"), std::string(""), std::string(81, 'x'), std::string("nowhere")}) {
        editor.current.line_left.set(text);
        search_view();
        EXPECT_EQ(upper_mode, UPPER_NORMAL) << text;
        EXPECT_EQ(windows.window_count, 2) << text;
        EXPECT_EQ(sim::dump(), before) << text;
    }
}

TEST_F(ScrollbackFunctionsTest, EightyByteSearchTextStillRuns) {
    // The longest text accepted is 80 bytes. The line is the newest in the store and still lands
    // on row 1, as a found line is put on top wherever it lies.
    std::string long_line = std::string(80, 'y');
    store_line(ATTR_WHITE, long_line);
    editor.current.line_left.set(long_line);
    search_view();
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
    EXPECT_EQ(trimmed_row(1), long_line);
}

TEST_F(ScrollbackFunctionsTest, CopyPutsTheTopLineIntoTheInputLine) {
    // A line is refused, with a bell and nothing queued, when ) stands directly before the first |
    // or when [ and a later ] follow it. In "a ) |c" a blank comes between, and in "x|only ] then
    // [" the order is wrong, so both are copied.
    const struct {
        const char* line;
        bool copied;
    } cases[] = {
        {"hello there", true},
        {"name)|remark", false},       // ")" just before the first "|"
        {"x|see [1] here", false},     // "[" and later "]" after it
        {"x|only ] then [", true},
        {"a)b|c", true},
        {"(c)", true},
        {"a|b|c)", true},
        {"a ) |c", true},
    };
    for (const auto& c : cases) {
        reset_everything();
        // One text line and 20 empty ones make 21, exactly the rows of the stream, which puts the
        // text on row 1. The reset also clears the bells, so each case counts its own.
        environment_record.backlog_lines = 25;
        store_init();
        store_line(ATTR_WHITE, sj(c.line));
        for (int i = 0; i < 20; ++i) store_line(ATTR_WHITE, "");
        copy_view_line();   // the normal mode copies row 1 of the stream
        EXPECT_EQ(u8(typeahead_queue.str()), c.copied ? c.line : "") << c.line;
        EXPECT_EQ(sim::bells(), c.copied ? 0 : 1) << c.line;
    }
}

TEST_F(ScrollbackFunctionsTest, CopyTakesTheViewsTopLine) {
    view_line_back();
    view_line_back();
    // With the view open the line comes from its own top row, line19, and not from row 1 of the
    // stream, which is line20.
    copy_view_line();
    EXPECT_EQ(u8(typeahead_queue.str()), "line19");
}

}  // namespace
