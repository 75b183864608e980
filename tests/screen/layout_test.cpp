/*
 * Checks that the layout code draws notices, framed boxes and the title screen in the right cells
 * and puts back what it covered. The usual course is to fill the rows a notice will cover, take a
 * snapshot, draw, look at characters and attributes column by column, then remove the notice and
 * compare the row with the snapshot. Nested notices share the counter layout.status_depth, so a
 * status_message is paired with a status_remove. Timings are compared exactly, which works because
 * they are read from the simulated clock.
 */
#include "screen/layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "support/sim_fixture.h"

namespace {

scr::SavedRow snapshot(int row) {
    scr::SavedRow r;
    scr::save_row(row, r);
    return r;
}

// Compares characters and attributes byte for byte. The size is right only while cells is an array
// member; for a pointer, sizeof would cover just the pointer itself.
bool same_row(const scr::SavedRow& a, const scr::SavedRow& b) {
    return std::memcmp(a.cells, b.cells, sizeof a.cells) == 0;
}

// Fills a row with text in mixed attributes, double-byte characters included,
// so that an inexact restore shows.
void fill_row(int row) {
    scr::set_cursor(row, 1);
    scr::set_attr(ATTR_REV_WHITE);
    scr::print(sj("入力"));
    scr::set_attr(ATTR_WHITE);
    scr::print(sj("＞"));
    scr::set_attr(ATTR_YELLOW);
    // The prompt takes columns 1 to 6 and these 36 double-byte characters columns 7 to 78, so each
    // character starts on an odd column. A notice starting on an even column therefore splits one
    // of them, which is the hard case for the restore.
    for (int i = 0; i < 12; ++i) scr::print(sj("あいう"));
    // The centring test expects this attribute to be current again once its notice has been drawn.
    scr::set_attr(ATTR_WHITE);
}

class LayoutTest : public SimTest {};

TEST_F(LayoutTest, AttributesFollowTheMonochromeMapping) {
    struct Case {
        uint8_t asked, colour, mono;
    } cases[] = {
        {ATTR_WHITE, ATTR_WHITE, ATTR_WHITE},
        {ATTR_REV_WHITE, ATTR_REV_WHITE, ATTR_REV_WHITE},
        {ATTR_GREEN, ATTR_GREEN, ATTR_WHITE},
        {ATTR_CYAN, ATTR_CYAN, ATTR_WHITE},
        {ATTR_YELLOW, ATTR_YELLOW, ATTR_WHITE},
        {ATTR_REV_GREEN, ATTR_REV_GREEN, ATTR_REV_WHITE},
        {ATTR_REV_CYAN, ATTR_REV_CYAN, ATTR_REV_WHITE},
        {ATTR_REV_YELLOW, ATTR_REV_YELLOW, ATTR_REV_WHITE},
        {ATTR_RED, ATTR_RED, ATTR_RED},
    };
    // The colour pass has to come first, because nothing in the test switches monochrome off
    // again.
    for (const auto& c : cases) {
        set_attribute(c.asked);
        EXPECT_EQ(scr::attr(), c.colour) << int(c.asked);
    }
    EXPECT_EQ(title_attribute(), ATTR_REV_CYAN);

    set_monochrome();
    for (const auto& c : cases) {
        set_attribute(c.asked);
        EXPECT_EQ(scr::attr(), c.mono) << int(c.asked);
    }
    // The title does not follow the table above: reversed cyan would map to reversed white, yet in
    // monochrome the title is plain white.
    EXPECT_EQ(title_attribute(), ATTR_WHITE);
    // Leaves reversed white current first, so that default_attribute has something to change.
    set_attribute(ATTR_REV_GREEN);
    default_attribute();
    EXPECT_EQ(scr::attr(), ATTR_WHITE);
}

// Three double-byte characters make 6 columns, and a double-byte blank on each side makes 10,
// which puts the notice on columns 35 to 44. One more plain blank is drawn at column 34.
TEST_F(LayoutTest, StatusMessageIsCentredAndRowPutBackExactly) {
    fill_row(22);
    const scr::SavedRow before = snapshot(22);

    status_message(sj("検索中"));
    EXPECT_EQ(layout.status_depth, 1);
    EXPECT_EQ(sim::char_at(22, 34), ' ') << SCREEN_DUMP();
    EXPECT_EQ(sim::attr_at(22, 34), ATTR_WHITE);
    EXPECT_EQ(sim::text_at(22, 35, 44), "　検索中　") << SCREEN_DUMP();
    for (int c = 35; c <= 44; ++c) EXPECT_EQ(sim::attr_at(22, c), ATTR_REV_GREEN) << c;
    // The cells array counts from 0, so index 31 is column 32. Column 33 is passed over because
    // its character also used column 34, which the notice has blanked; column 45 starts a new
    // character and must be intact.
    EXPECT_EQ(scr::cell(22, 32).ch, before.cells[31].ch);
    EXPECT_EQ(scr::cell(22, 45).ch, before.cells[44].ch);
    EXPECT_FALSE(scr::cursor_visible());
    EXPECT_EQ(scr::attr(), ATTR_WHITE);

    status_remove();
    EXPECT_TRUE(same_row(snapshot(22), before)) << SCREEN_DUMP();
    EXPECT_TRUE(scr::cursor_visible());
    EXPECT_EQ(layout.status_depth, 0);
}

// Only the depth changes for an inner message: it goes from 1 to 2 and back to 1 without a redraw,
// and the covered row returns when the outermost message is removed.
TEST_F(LayoutTest, NestedStatusMessagesShowTheOutermostOnly) {
    fill_row(22);
    const scr::SavedRow before = snapshot(22);
    status_message(sj("初期化中"));
    const scr::SavedRow outer = snapshot(22);

    status_message(sj("ずっと長い別のお知らせ"));
    EXPECT_TRUE(same_row(snapshot(22), outer)) << SCREEN_DUMP();
    status_remove();
    EXPECT_TRUE(same_row(snapshot(22), outer)) << SCREEN_DUMP();
    EXPECT_EQ(layout.status_depth, 1);
    status_remove();
    EXPECT_TRUE(same_row(snapshot(22), before)) << SCREEN_DUMP();
    EXPECT_EQ(layout.status_depth, 0);
}

// A progress notice shows over the notice of the operation it is part of,
// a longer text after a shorter one leaves nothing behind, and removing it
// brings back that notice and the cursor where they were.
TEST_F(LayoutTest, ProgressShowsOverANoticeAndPutsItBack) {
    fill_row(22);
    status_message(sj("初期化中"));
    const scr::SavedRow outer = snapshot(22);
    // Placed after the outer notice is up, so that the position checked below is the one
    // progress_remove has to bring back.
    scr::set_cursor(5, 9);

    // The longer text goes first; if the shorter one were simply drawn over it, the seconds at its
    // end would still be found in the row.
    progress_notice(sj("接続中 tcp:127.0.0.1:23 (10秒)"));
    progress_notice(sj("接続中 x"));
    const std::string shown = sim::row_utf8(22);
    EXPECT_NE(shown.find("　接続中 x　"), std::string::npos) << SCREEN_DUMP();
    EXPECT_EQ(shown.find("10秒"), std::string::npos) << SCREEN_DUMP();
    EXPECT_EQ(shown.find("初期化中"), std::string::npos) << SCREEN_DUMP();

    progress_remove();
    EXPECT_TRUE(same_row(snapshot(22), outer)) << SCREEN_DUMP();
    EXPECT_EQ(scr::cursor_row(), 5);
    EXPECT_EQ(scr::cursor_col(), 9);
    EXPECT_FALSE(scr::cursor_visible()) << "the outer notice still stands";
    EXPECT_EQ(layout.status_depth, 1);
    progress_remove();  // a second time changes nothing
    EXPECT_TRUE(same_row(snapshot(22), outer)) << SCREEN_DUMP();
    status_remove();
}

// The depth must stay at 0 and not go negative, or the next message would not count as the
// outermost one.
TEST_F(LayoutTest, StatusRemoveWithoutMessageOnlyShowsTheCursor) {
    fill_row(22);
    const scr::SavedRow before = snapshot(22);
    scr::cursor_hide();
    status_remove();
    EXPECT_TRUE(scr::cursor_visible());
    EXPECT_EQ(layout.status_depth, 0);
    EXPECT_TRUE(same_row(snapshot(22), before));
}

TEST_F(LayoutTest, StatusFlashTakesHalfASecond) {
    fill_row(22);
    const scr::SavedRow before = snapshot(22);
    const long long start = sim::now_ms();
    status_flash(sj("登録"));
    EXPECT_EQ(sim::now_ms() - start, 500);
    EXPECT_TRUE(same_row(snapshot(22), before));
    EXPECT_EQ(layout.status_depth, 0);
}

// The text area is 72 columns wide, from 4 to 75. Of the 90 letters 70 are kept and the
// double-byte ellipsis takes the last two columns, so with its blanks the notice spans columns 2
// to 77.
TEST_F(LayoutTest, OverlongNoticeStaysInsideTheRow) {
    const std::string text(90, 'x');
    status_message(text);
    EXPECT_EQ(sim::text_at(22, 2, 3), "　");
    EXPECT_EQ(sim::text_at(22, 4, 75), std::string(70, 'x') + "…") << SCREEN_DUMP();
    EXPECT_EQ(sim::text_at(22, 76, 77), "　");
    status_remove();
}

TEST_F(LayoutTest, MonochromeStatusMessageIsReversedWhite) {
    set_monochrome();
    status_message(sj("検索中"));
    for (int c = 35; c <= 44; ++c) EXPECT_EQ(sim::attr_at(22, c), ATTR_REV_WHITE) << c;
    status_remove();
}

// Seven double-byte characters and two double-byte blanks make 18 columns, 31 to 48. The blank
// margin is on the left only: column 30 is cleared, while column 49 keeps its letter.
TEST_F(LayoutTest, MessageBoxGeometry) {
    for (int r = 21; r <= 23; ++r) {
        scr::set_cursor(r, 1);
        scr::print(std::string(80, 'x'));
    }
    const int bells = sim::bells();
    draw_message_box(sj("登録数限界です"));
    EXPECT_EQ(sim::bells(), bells + 1);
    EXPECT_FALSE(scr::cursor_visible());
    for (int r = 21; r <= 23; ++r) {
        EXPECT_EQ(sim::char_at(r, 29), 'x') << r;
        EXPECT_EQ(sim::char_at(r, 30), ' ') << r;
        EXPECT_EQ(sim::attr_at(r, 30), ATTR_WHITE) << r;
        for (int c = 31; c <= 48; ++c) EXPECT_EQ(sim::attr_at(r, c), ATTR_REV_WHITE) << r << "," << c;
        EXPECT_EQ(sim::char_at(r, 49), 'x') << r;
        EXPECT_EQ(sim::attr_at(r, 49), ATTR_WHITE) << r;
    }
    EXPECT_EQ(sim::text_at(21, 31, 48), std::string(18, ' '));
    EXPECT_EQ(sim::text_at(22, 31, 48), "　登録数限界です　") << SCREEN_DUMP();
    EXPECT_EQ(sim::text_at(23, 31, 48), std::string(18, ' '));
}

TEST_F(LayoutTest, ANoticeTooLongIsShortenedBeforeAWord) {
    struct Case {
        std::string text;      // UTF-8
        std::string expected;  // what the box shows between its blanks
    };
    // These 78 bytes are over the limit of 72. Up to "is" there are 69, or 71 with the ellipsis;
    // adding " busy" would make 76.
    const std::string words = "the line /tmp/harumo-demo.abcdef/line cannot be opened: the device is busy now";
    const Case cases[] = {
        {"短い理由", "短い理由"},
        // cut before "busy", the word that no longer fits
        {words, "the line /tmp/harumo-demo.abcdef/line cannot be opened: the device is…"},
        // no word boundary in reach: cut on a character boundary
        {std::string(40, 'x') + "あいうえおかきくけこさしすせそたちつてと", std::string(40, 'x') + "あいうえおかきくけこさしすせそ…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        draw_message_box(sj(c.text));
        const std::string row = trimmed_row(22);
        const size_t open = row.find("　"), close = row.rfind("　");
        ASSERT_NE(open, std::string::npos);
        // The double-byte blank is 3 bytes in UTF-8, hence the 3 that skips the opening one.
        EXPECT_EQ(row.substr(open + 3, close - open - 3), c.expected);
        // Measured in Shift JIS, where bytes and columns agree; the UTF-8 length would be larger.
        EXPECT_LE(sj(row.substr(open + 3, close - open - 3)).size(), (size_t)NOTICE_MAX);
    }
}

TEST_F(LayoutTest, MessageBoxGoesAfterOneSecondAndKeysStayQueued) {
    for (int r = 21; r <= 23; ++r) fill_row(r);
    const scr::SavedRow before[3] = {snapshot(21), snapshot(22), snapshot(23)};
    const long long start = sim::now_ms();
    // Arrives while the box is still up. It must neither shorten the second nor be lost, so it is
    // read at the end.
    sim::push_key_at(start + 300, 'a');
    const int bells = sim::bells();

    message_box(sj("登録数限界です"));
    EXPECT_EQ(sim::now_ms() - start, 1000);
    EXPECT_EQ(sim::bells(), bells + 1);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(same_row(snapshot(21 + i), before[i])) << 21 + i << SCREEN_DUMP();
    EXPECT_FALSE(scr::cursor_visible());
    ASSERT_TRUE(kbd::key_waiting());
    EXPECT_EQ(kbd::read_key(), 'a');
}

TEST_F(LayoutTest, FramedBoxWithTitle) {
    scr::clear_screen_home();
    for (int r = 5; r <= 8; ++r) {
        scr::set_cursor(r, 19);
        scr::print(std::string(42, 'z'));
    }
    // The four numbers give the inside: rows 5 to 8 and columns 19 to 60. The frame is drawn
    // around it, on rows 4 and 9 and columns 18 and 61.
    box_define(5, 19, 4, 42);
    box_title("ABC");
    box_title_attribute(ATTR_REV_CYAN);
    // A position away from the box, to show that box_draw returns the cursor to where it was.
    scr::set_cursor(12, 7);
    box_draw();

    // The title leaves 42 - 3 = 39 columns of line. The odd one goes to the right, 19 before and
    // 20 after, so the title stands on columns 38 to 40.
    EXPECT_EQ(sim::text_at(4, 18, 61), "┌" + [] {
        std::string s;
        for (int i = 0; i < 19; ++i) s += "─";
        s += "ABC";
        for (int i = 0; i < 20; ++i) s += "─";
        return s + "┐";
    }()) << SCREEN_DUMP();
    for (int c = 38; c <= 40; ++c) EXPECT_EQ(sim::attr_at(4, c), ATTR_REV_CYAN);
    EXPECT_EQ(sim::attr_at(4, 37), ATTR_WHITE);
    EXPECT_EQ(sim::attr_at(4, 41), ATTR_WHITE);
    for (int r = 5; r <= 8; ++r) {
        EXPECT_EQ(sim::char_at(r, 18), GRAPH_VERTICAL) << r;
        EXPECT_EQ(sim::char_at(r, 61), GRAPH_VERTICAL) << r;
        EXPECT_EQ(sim::text_at(r, 19, 60), std::string(42, 'z')) << r;  // inside untouched
    }
    std::string bottom = "└";
    for (int i = 0; i < 42; ++i) bottom += "─";
    EXPECT_EQ(sim::text_at(9, 18, 61), bottom + "┘");
    EXPECT_EQ(scr::cursor_row(), 12);
    EXPECT_EQ(scr::cursor_col(), 7);

    box_clear_inside();
    for (int r = 5; r <= 8; ++r) EXPECT_EQ(sim::text_at(r, 18, 61), "│" + std::string(42, ' ') + "│") << r;
}

// The inside is 4 columns wide, so 4 letters of the title remain and the corner keeps its place at
// column 7.
TEST_F(LayoutTest, BoxTitleWiderThanTheBoxIsCut) {
    box_define(3, 3, 1, 4);
    box_title("ABCDEFG");
    box_draw();
    EXPECT_EQ(sim::text_at(2, 2, 8), "┌ABCD┐ ") << SCREEN_DUMP();
}

TEST_F(LayoutTest, TitleScreen) {
    scr::set_cursor(2, 5);
    scr::print("left over");
    draw_title_screen();
    EXPECT_EQ(sim::row_utf8(2), std::string(80, ' '));
    EXPECT_FALSE(scr::cursor_visible());
    EXPECT_EQ(sim::char_at(4, 18), GRAPH_TOP_LEFT);
    EXPECT_EQ(sim::char_at(4, 61), GRAPH_TOP_RIGHT);
    EXPECT_EQ(sim::char_at(9, 18), GRAPH_BOTTOM_LEFT);
    EXPECT_EQ(sim::char_at(9, 61), GRAPH_BOTTOM_RIGHT);
    EXPECT_EQ(sim::text_at(6, 20, 59), "　おしゃべりしましょ　ハルモ９１(丙)改  ") << SCREEN_DUMP();
    for (int c = 20; c <= 59; ++c) EXPECT_EQ(sim::attr_at(6, c), ATTR_REV_CYAN) << c;
    // The credit line must be exactly 38 bytes to fill columns 21 to 58, which the next checks
    // read.
    ASSERT_EQ(title_credit_line().size(), 38u);
    EXPECT_EQ(sim::text_at(7, 21, 58), u8(title_credit_line()));
    for (int c = 21; c <= 58; ++c) EXPECT_EQ(sim::attr_at(7, c), ATTR_GREEN) << c;
    EXPECT_EQ(scr::attr(), ATTR_WHITE);
}

}  // namespace
