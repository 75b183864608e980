/*
 * Runs the backscroll store and its view against a simulated screen, keyboard and memory.
 * store_init reserves a ring of 82-byte records, one of which is the marker that separates the
 * newest line from the oldest, and store_line adds to it. The stream shows the newest 21 lines on
 * rows 1 to 21; the view covers rows 1 to 14 with older lines and puts a separator on row 15.
 * Tests set the memory limit before the store is made and fill the store before they open the
 * view, then read the rows back. upper_mode tells which of the two owns the upper rows.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

constexpr uint8_t MARKER = 0xA5;

// Both the character and the colour must match in all 80 columns, so a text line that merely
// contains the marker character does not pass.
bool row_is_marker(int row) {
    for (int c = 1; c <= 80; ++c)
        if (sim::char_at(row, c) != MARKER || sim::attr_at(row, c) != ATTR_CYAN) return false;
    return true;
}

bool row_is_separator(int row) {
    for (int c = 1; c <= 80; ++c)
        if (sim::char_at(row, c) != GRAPH_HORIZONTAL || sim::attr_at(row, c) != ATTR_YELLOW) return false;
    return true;
}

class BackscrollTest : public SimTest {
protected:
    // The setting goes in unchecked, zero and negative values included, because bringing it into
    // range is left to store_init.
    void init_store(int backlog_lines) {
        environment_record.backlog_lines = (int16_t)backlog_lines;
        store_init();
    }
    // Lines "line01" .. "lineNN" in white.
    void store_numbered(int count) {
        // Numbering starts at 1 on each call, so a second call in one test stores the same texts
        // again.
        for (int i = 1; i <= count; ++i) store_line(ATTR_WHITE, numbered("line", i));
    }
    std::vector<std::string> backlog() {
        std::vector<std::string> out;
        Text t;
        // backlog_begin finds the first line to give; when it returns false there is nothing to
        // read and backlog_next is not called.
        if (!backlog_begin()) return out;
        while (backlog_next(t)) out.push_back(u8(t));
        return out;
    }
    std::vector<std::string> numbered_range(int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i) out.push_back(numbered("line", i));
        return out;
    }
    // Rows first..last show line numbers from, from + 1, ...
    void expect_rows(int first, int last, int from) {
        // Row r must show line from + r - first: expect_rows(5, 14, 7) wants line07 on row 5 and
        // line16 on row 14.
        for (int r = first; r <= last; ++r) EXPECT_EQ(trimmed_row(r), numbered("line", from + r - first)) << "row " << r << "\n" << SCREEN_DUMP();
    }
};

// ---- the store's size ----

struct SizeCase {
    // records is the size of the ring with the marker's record included, so one line fewer can be
    // read back.
    int backlog_lines;
    long memory_limit;   // < 0: none
    int records;
};

TEST_F(BackscrollTest, StoreSizeFollowsSettingAndMemory) {
    // With a limit, the count is the limit divided by 82, rounded down, if the wanted size does
    // not fit: 30000 / 82 gives 365. The last row is the smallest block that will do, 25 x 82 =
    // 2050.
    const SizeCase cases[] = {
        {10, -1, 25},         // never fewer than 25 records
        {0, -1, 25},
        {-3, -1, 25},         // a damaged CHAT.ENV
        {100, -1, 100},
        {799, -1, 799},
        {2000, -1, 799},      // a damaged CHAT.ENV: never more than fits one block
        {799, 65518, 799},    // 799 x 82 bytes asked for ...
        {799, 65517, 798},    // ... so one byte less falls back to the largest block
        {799, 30000, 365},
        {799, 2050, 25},
    };
    for (const auto& c : cases) {
        reset_everything();
        // The limit has to stand before init_store, which is where the memory is asked for.
        sim::set_memory_limit(c.memory_limit);
        init_store(c.backlog_lines);
        EXPECT_EQ(backscroll.store_lines, c.records) << "backlog_lines " << c.backlog_lines << ", limit " << c.memory_limit;
    }
}

TEST_F(BackscrollTest, NoRoomForTwentyFiveRecordsEndsTheProgram) {
    // One byte less than the 2050 that 25 records take. The setting of 100 does not matter, as
    // even the minimum fails.
    sim::set_memory_limit(2049);
    environment_record.backlog_lines = 100;
    EXPECT_THROW(store_init(), ProgramEnd);
    EXPECT_NE(sim::console().find(sj("メモリ不足で起動できません。")), std::string::npos);
    EXPECT_EQ(backscroll.store_base, nullptr);
}

TEST_F(BackscrollTest, FreeGivesTheBlockBackAndForgetsIt) {
    sim::set_memory_limit(10000);
    init_store(25);
    // 25 records take 2050 bytes, which leaves 7950.
    EXPECT_EQ(dos::mem_largest_free(), 10000 - 25 * 82);
    store_free();
    EXPECT_EQ(backscroll.store_base, nullptr);
    EXPECT_EQ(dos::mem_largest_free(), 10000);
    // Nothing touches the block once it is gone.
    store_line(ATTR_WHITE, "late");
    redraw_stream();
    EXPECT_FALSE(backlog_begin());
    EXPECT_TRUE(scrollback_line().empty());
}

TEST_F(BackscrollTest, ShowStoreSizeOnRow21) {
    init_store(10);
    // The figure shown is the number of records reserved, 25, not the 10 that was set.
    show_store_size();
    EXPECT_EQ(trimmed_row(21), "backscroll = 25");
}

// ---- the ring ----

TEST_F(BackscrollTest, RingKeepsTheNewestLinesBeforeTheMarker) {
    // 25 records hold 24 lines and the marker, so the 25th line already pushes out the first.
    // After 60 lines the oldest is 60 - 23 = 37.
    const struct {
        int stored;
        int oldest;
    } cases[] = {{24, 1}, {25, 2}, {26, 3}, {60, 37}};
    for (const auto& c : cases) {
        reset_everything();
        init_store(25);
        store_numbered(c.stored);
        EXPECT_EQ(backlog(), numbered_range(c.oldest, c.stored)) << c.stored << " lines stored";
    }
}

TEST_F(BackscrollTest, StoredLineIsPaddedOrCutOnACharacterBoundary) {
    init_store(25);
    // A record has room for 80 bytes of text. Cutting there would leave half of the kanji, so the
    // whole character goes and 79 bytes remain.
    std::string long_line = std::string(79, 'x') + sj("漢");   // 81 bytes
    store_line(ATTR_GREEN, long_line);
    store_line(ATTR_WHITE, "short");
    redraw_stream();
    // The newest line stands on row 21, the one before on row 20.
    EXPECT_EQ(trimmed_row(20), std::string(79, 'x'));
    EXPECT_EQ(sim::attr_at(20, 1), ATTR_GREEN);
    EXPECT_EQ(trimmed_row(21), "short");
    EXPECT_EQ(sim::attr_at(21, 1), ATTR_WHITE);
}

TEST_F(BackscrollTest, BacklogSkipsLeadingBlankLinesAndTrimsTheRest) {
    init_store(25);
    EXPECT_FALSE(backlog_begin()) << "empty store";
    store_line(ATTR_WHITE, "");
    // Commas count as blanks when a line is trimmed, so this line is as empty as the one before.
    store_line(ATTR_WHITE, " , ");
    EXPECT_FALSE(backlog_begin()) << "only blank lines";
    store_line(ATTR_WHITE, "first,  ");
    // Only blank lines ahead of the first text are skipped; this one stands between two texts and
    // comes back as an empty string.
    store_line(ATTR_WHITE, "");
    store_line(ATTR_WHITE, "second");
    EXPECT_EQ(backlog(), (std::vector<std::string>{"first", "", "second"}));
}

// ---- drawing the stream and the view ----

TEST_F(BackscrollTest, RedrawStreamShowsTheNewest21Lines) {
    init_store(25);
    store_numbered(30);
    store_line(ATTR_YELLOW, "addressed");
    // Set to the view's mode beforehand, so that the return to UPPER_NORMAL below is the work of
    // redraw_stream.
    upper_mode = UPPER_SCROLLBACK;
    redraw_stream();
    expect_rows(1, 20, 11);
    EXPECT_EQ(trimmed_row(21), "addressed");
    EXPECT_EQ(sim::attr_at(21, 5), ATTR_YELLOW);
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
}

TEST_F(BackscrollTest, ViewOpenedRightAfterStartIsBlank) {
    init_store(25);
    // Old text on all 21 rows shows which of them view_open overwrites: rows 1 to 14 are cleared
    // even with nothing stored, while row 16 keeps its text.
    for (int r = 1; r <= 21; ++r) {
        scr::set_cursor(r, 1);
        scr::print("old");
    }
    view_open();
    for (int r = 1; r <= 14; ++r) EXPECT_EQ(trimmed_row(r), "") << "row " << r;
    EXPECT_TRUE(row_is_separator(15)) << SCREEN_DUMP();
    EXPECT_EQ(trimmed_row(16), "old");
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
}

TEST_F(BackscrollTest, ViewOpensOnWhatTheStreamShowed) {
    init_store(25);
    store_numbered(30);
    view_open();
    expect_rows(1, 14, 10);   // the stream's rows 1 to 14: lines 10 to 23
}

// The start is the oldest line stored, whether the ring has come round or
// most of its records were never written; the end goes back to the newest.
TEST_F(BackscrollTest, StartShowsTheOldestStoredLineAndEndGoesBack) {
    struct Case {
        int stored, oldest;
        // 0 means that row 1 shows no stored line: with five lines the stream uses only rows 17 to
        // 21.
        int end_top;   // the line on row 1 after view_end (the stream's row 1)
    };
    for (Case c : {Case{30, 7, 10}, Case{24, 1, 4}, Case{5, 1, 0}}) {
        SCOPED_TRACE(c.stored);
        store_free();
        init_store(25);
        store_numbered(c.stored);
        view_open();
        view_start();
        // With 5 lines stored, rows 1 to 5 are filled and the marker follows on row 6. With 30
        // stored, 24 are held and all 14 rows are filled.
        const int lines_shown = std::min(14, c.stored - c.oldest + 1);
        expect_rows(1, lines_shown, c.oldest);
        if (lines_shown < 14) {
            EXPECT_TRUE(row_is_marker(lines_shown + 1)) << SCREEN_DUMP();
        }
        view_end();
        if (c.end_top) {
            expect_rows(1, 14, c.end_top);
        } else {
            EXPECT_EQ(trimmed_row(14), "") << "five lines stand below row 14 in the stream";
        }
        EXPECT_TRUE(row_is_separator(15));
    }
}

TEST_F(BackscrollTest, StepsBackAndForward) {
    init_store(50);
    store_numbered(40);
    view_back(1);   // from the normal mode this only opens the view
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
    expect_rows(1, 14, 20);
    view_back(1);
    expect_rows(1, 14, 19);
    view_back(12);
    expect_rows(1, 14, 7);
    view_forward(1);
    expect_rows(1, 14, 8);
    view_forward(12);
    expect_rows(1, 14, 20);
    EXPECT_TRUE(row_is_separator(15));
}

TEST_F(BackscrollTest, StepKeepsTheLineColour) {
    init_store(50);
    store_numbered(10);
    store_line(ATTR_GREEN, "highlighted");
    store_numbered(30);
    view_open();   // row 1 shows the 21st newest line, ten after the green one
    // Single steps, so that the green line enters at the top and is the last one drawn. Row 2 then
    // shows line01 of the second batch, in white.
    for (int i = 0; i < 10; ++i) view_back(1);
    EXPECT_EQ(trimmed_row(1), "highlighted") << SCREEN_DUMP();
    EXPECT_EQ(sim::attr_at(1, 1), ATTR_GREEN);
    EXPECT_EQ(sim::attr_at(2, 1), ATTR_WHITE);
}

TEST_F(BackscrollTest, HeldShiftKeepsScrolling) {
    init_store(100);
    store_numbered(80);
    view_open();   // lines 60 to 73
    sim::set_held(kbd::SHIFT);
    int waits = 0;
    sim::on_idle([&] {
        // Shift is let go during the third wait, and the step after that wait is still made: the
        // top goes from 60 to 59, then to 58, 57 and 56.
        if (++waits == 3) sim::set_held(0);
        return false;
    });
    view_back(1);   // one step, then one more after each of three waits
    expect_rows(1, 14, 56);
}

TEST_F(BackscrollTest, FileViewModeLeavesTheUpperRowsAlone) {
    init_store(25);
    store_numbered(30);
    scr::set_cursor(1, 1);
    scr::print("file view");
    upper_mode = UPPER_FILE_VIEW;
    // The unary plus turns each lambda into a plain function pointer, which gives the list a
    // single element type.
    for (auto op : {+[] { view_open(); }, +[] { view_start(); }, +[] { view_end(); }, +[] { view_back(1); },
                    +[] { view_forward(12); }}) {
        op();
        EXPECT_EQ(trimmed_row(1), "file view");
        EXPECT_EQ(upper_mode, UPPER_FILE_VIEW);
    }
}

// ---- search ----

TEST_F(BackscrollTest, SearchFromTheNewestShowsFoundLineOnTop) {
    init_store(25);
    store_numbered(30);   // lines 7 to 30 are held
    ASSERT_TRUE(scrollback_search("line28"));
    EXPECT_EQ(upper_mode, UPPER_NORMAL) << "the search itself does not move the view";
    show_found();
    EXPECT_EQ(trimmed_row(1), "line28");
    EXPECT_EQ(trimmed_row(2), "line29");
    EXPECT_EQ(trimmed_row(3), "line30");
    EXPECT_TRUE(row_is_marker(4));
    // Past the marker the view runs on into the oldest records, so line07 follows on row 5.
    expect_rows(5, 14, 7);
    EXPECT_TRUE(row_is_separator(15));
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
}

TEST_F(BackscrollTest, RepeatedSearchFindsTheNextOlderLine) {
    init_store(25);
    store_numbered(30);
    ASSERT_TRUE(scrollback_search("line"));
    show_found();
    EXPECT_EQ(trimmed_row(1), "line30");
    // The second search goes on from the line found before; starting at the newest again, it would
    // stop at line30 once more.
    ASSERT_TRUE(scrollback_search("line"));
    show_found();
    EXPECT_EQ(trimmed_row(1), "line29");
}

TEST_F(BackscrollTest, SearchMatchesWithinTrimmedLinesOnly) {
    init_store(25);
    // The wide blank and the comma in front are trimmed off, while the wide blank between abc and
    // def is part of the text.
    store_line(ATTR_WHITE, sj("　,abc　def,"));
    store_numbered(3);
    EXPECT_TRUE(scrollback_search(sj("abc　def")));
    EXPECT_FALSE(scrollback_search(sj("　,abc"))) << "leading delimiters are not part of the line";
    EXPECT_FALSE(scrollback_search("nowhere"));
    EXPECT_FALSE(scrollback_search(""));
}

TEST_F(BackscrollTest, FailedSearchChangesNothing) {
    init_store(25);
    store_numbered(30);
    view_open();
    // Moves the view off its opening position, so that a failed search that reset it would be
    // noticed.
    view_back(1);
    const int top = backscroll.view_top, found = backscroll.found_pos;
    const std::string screen = sim::dump();
    EXPECT_FALSE(scrollback_search("missing"));
    EXPECT_EQ(backscroll.view_top, top);
    EXPECT_EQ(backscroll.found_pos, found);
    EXPECT_EQ(sim::dump(), screen);
}

TEST_F(BackscrollTest, EscapeStopsTheSearchAndTheViewGoesOnFromWhereItWas) {
    init_store(25);
    store_numbered(30);
    view_open();
    view_back(1);   // lines 9 to 22
    // The key is queued before the search starts. line08 is among the lines held, 7 to 30, so the
    // false result comes from the key and not from a missing text.
    sim::push_key(27);
    EXPECT_FALSE(scrollback_search("line08"));
    // The search has to take the key out of the queue, or it would be left for whoever reads the
    // keyboard next.
    EXPECT_EQ(sim::keys_left(), 0);
    view_back(1);
    expect_rows(1, 14, 8);
}

TEST_F(BackscrollTest, ScrollbackLineIsTheTopLine) {
    init_store(25);
    store_numbered(25);
    store_line(ATTR_WHITE, "trailing,  ");
    // Twenty lines after "trailing" make it the 21st newest, which is row 1 of the stream; one
    // step back brings up line25 of the first batch.
    store_numbered(20);
    // Normal mode: row 1 of the stream, 21 records back from the marker.
    EXPECT_EQ(u8(scrollback_line()), "trailing");
    view_open();
    view_back(1);
    EXPECT_EQ(u8(scrollback_line()), "line25");
}

}  // namespace
