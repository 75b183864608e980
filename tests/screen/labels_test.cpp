/*
 * Checks the function key labels on row 24 and the programming of the keyboard behind them. Most
 * tests set the shared state directly (key_labels, label_flags, shifted, key_table), call a
 * drawing or switching function and then read characters and attributes back from the simulated
 * screen. The flags and the shift state decide how a label looks and which half of the labels is
 * on the row, so a flag can change without anything being drawn until the next draw_label_line().
 * The last test follows labels.keys_programmed, which decides whether a call reaches the keyboard
 * at all.
 */
#include "screen/labels.h"

#include <gtest/gtest.h>

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/pointer.h"
#include "support/sim_fixture.h"

namespace {

class LabelsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        init_labels();
    }
    // Something else on row 24, to see what a label leaves alone.
    void fill_label_row() {
        scr::set_cursor(24, 1);
        scr::print(std::string(80, 'q'));
    }
};

// Shift state, flags and a text are made stale first, so that the second init_labels() has
// something to clear.
TEST_F(LabelsTest, InitLabels) {
    shifted = true;
    label_flags[4] = LABEL_ON | LABEL_HOVERED;
    key_labels[4].set("abc");
    init_labels();
    EXPECT_FALSE(shifted);
    for (int n = 1; n <= 21; ++n) EXPECT_EQ(label_flags[n], 0) << n;
    for (int n = 1; n <= 20; ++n) EXPECT_TRUE(key_labels[n].empty()) << n;
    EXPECT_EQ(key_labels[SHIFT_LABEL].view(), "SHIFT");
}

TEST_F(LabelsTest, ShortLabelLeavesTheRestOfItsColumns) {
    fill_label_row();
    key_labels[3].set("EXIT");
    draw_label(3);
    // Label 3 starts at column 23 and "EXIT" covers 23 to 26; the q at 22 and those from 27 on
    // stay, since a short text is not padded.
    EXPECT_EQ(sim::text_at(24, 22, 28), "qEXITqq") << SCREEN_DUMP();
    for (int c = 23; c <= 26; ++c) EXPECT_EQ(sim::attr_at(24, c), ATTR_REV_WHITE) << c;
    EXPECT_EQ(sim::attr_at(24, 27), ATTR_WHITE);
    EXPECT_EQ(scr::attr(), ATTR_WHITE);
}

// In colour, hovering wins over being on. In monochrome, hovering changes nothing and only
// LABEL_ON reverses the label; an unreversed label there shows its blanks as GRAPH_EMPTY_LABEL, so
// that its extent can still be seen.
TEST_F(LabelsTest, LabelAttributeByFlagsAndDisplay) {
    struct Case {
        uint8_t flags;
        bool mono;
        uint8_t attr;
        bool blanks_as_glyph;
    } cases[] = {
        {0, false, ATTR_REV_WHITE, false},
        {LABEL_ON, false, ATTR_REV_GREEN, false},
        {LABEL_HOVERED, false, ATTR_REV_YELLOW, false},
        {LABEL_ON | LABEL_HOVERED, false, ATTR_REV_YELLOW, false},
        {0, true, ATTR_WHITE, true},
        {LABEL_ON, true, ATTR_REV_WHITE, false},
        {LABEL_HOVERED, true, ATTR_WHITE, true},
        {LABEL_ON | LABEL_HOVERED, true, ATTR_REV_WHITE, false},
    };
    for (const auto& c : cases) {
        // The reset comes before init_labels(), so that no case inherits the display type or flags
        // of the one before.
        reset_everything();
        init_labels();
        if (c.mono) set_monochrome();
        // Six characters from column 45: A falls on 46, B on 48, and the blanks on 45, 47, 49 and
        // 50.
        key_labels[6].set(" A B  ");
        label_flags[6] = c.flags;
        draw_label(6);
        const std::string label = "flags " + std::to_string(c.flags) + (c.mono ? " mono" : " colour");
        for (int col = 45; col <= 50; ++col) EXPECT_EQ(sim::attr_at(24, col), c.attr) << label << " col " << col;
        EXPECT_EQ(sim::char_at(24, 46), 'A') << label;
        EXPECT_EQ(sim::char_at(24, 48), 'B') << label;
        const uint16_t blank = c.blanks_as_glyph ? GRAPH_EMPTY_LABEL : ' ';
        for (int col : {45, 47, 49, 50}) EXPECT_EQ(sim::char_at(24, col), blank) << label << " col " << col;
        EXPECT_EQ(scr::attr(), ATTR_WHITE) << label;
    }
}

TEST_F(LabelsTest, EmptyLabelShowsSixGlyphsNeverReversed) {
    fill_label_row();
    label_flags[10] = LABEL_ON | LABEL_HOVERED;
    // Neither the flags nor the attribute left set by earlier output may show through in an empty
    // label.
    scr::set_attr(ATTR_REV_GREEN);
    draw_label(10);
    for (int col = 73; col <= 78; ++col) {
        EXPECT_EQ(sim::char_at(24, col), GRAPH_EMPTY_LABEL) << col;
        EXPECT_EQ(sim::attr_at(24, col), ATTR_WHITE) << col;
    }
    EXPECT_EQ(sim::char_at(24, 79), 'q');
}

TEST_F(LabelsTest, LabelLineShowsTheShiftedHalfWhileShifted) {
    for (int n = 1; n <= 20; ++n) key_labels[n].set("L" + std::to_string(n));
    // Labels stand seven columns apart, except for the step of eight from the fifth (37) to the
    // sixth (45).
    const int cols[] = {9, 16, 23, 30, 37, 45, 52, 59, 66, 73};
    draw_label_line();
    EXPECT_EQ(sim::text_at(24, 2, 6), "SHIFT");
    for (int i = 0; i < 10; ++i) {
        const std::string want = "L" + std::to_string(i + 1);
        EXPECT_EQ(sim::text_at(24, cols[i], cols[i] + (int)want.size() - 1), want) << SCREEN_DUMP();
    }
    shifted = true;
    draw_label_line();
    for (int i = 0; i < 10; ++i) {
        const std::string want = "L" + std::to_string(i + 11);
        // Labels 11 to 20 use the same ten columns as 1 to 10; label 11, for example, is drawn at
        // column 9, where label 1 was.
        EXPECT_EQ(sim::text_at(24, cols[i], cols[i] + 2), want) << SCREEN_DUMP();
        int row = 0, col = 0;
        label_position(i + 11, row, col);
        EXPECT_EQ(row, 24);
        EXPECT_EQ(col, cols[i]);
    }
}

// Labels 2 and 12 share column 16. Key 2 carries function 38, so switching that function on while
// 12 is showing may only set the flag; drawing label 2 at once would overwrite 12.
TEST_F(LabelsTest, LabelOnWhileShiftedWaitsForTheLineRedraw) {
    key_table[2] = 38;
    key_labels[2].set(" 7WIN ");
    key_labels[12].set(" other");
    shifted = true;
    draw_label_line();
    const std::string shown = sim::row_utf8(24);

    function_label_on(38);
    EXPECT_EQ(label_flags[2], LABEL_ON);
    EXPECT_EQ(sim::row_utf8(24), shown);
    // The row comparison covers only the text, so the attribute is checked separately to show that
    // label 12 did not turn green.
    EXPECT_EQ(sim::attr_at(24, 17), ATTR_REV_WHITE);

    shifted = false;
    draw_label_line();
    EXPECT_EQ(sim::text_at(24, 16, 21), " 7WIN ");
    for (int col = 16; col <= 21; ++col) EXPECT_EQ(sim::attr_at(24, col), ATTR_REV_GREEN) << col;
}

TEST_F(LabelsTest, OnAndOff) {
    key_labels[1].set("one");
    label_flags[1] = LABEL_HOVERED;
    label_on(1);
    EXPECT_EQ(label_flags[1], LABEL_ON | LABEL_HOVERED);
    // Only LABEL_ON is taken away; the hover flag is kept and decides the colour of the redraw.
    label_off(1);
    EXPECT_EQ(label_flags[1], LABEL_HOVERED);  // the pointer still rests on it
    EXPECT_EQ(sim::attr_at(24, 9), ATTR_REV_YELLOW);

    // No key carries the function: nothing at all.
    const std::string before = sim::row_utf8(24);
    // The copy includes entry 0, so a call with label 0 that wrote its flag would be noticed.
    uint8_t flags_before[22];
    std::copy(std::begin(label_flags), std::end(label_flags), flags_before);
    function_label_on(41);
    label_on(0);
    label_off(0);
    EXPECT_TRUE(std::equal(std::begin(label_flags), std::end(label_flags), flags_before));
    EXPECT_EQ(sim::row_utf8(24), before);

    // The SHIFT label stands on the line in either shift state.
    label_on(SHIFT_LABEL);
    EXPECT_EQ(sim::attr_at(24, 2), ATTR_REV_GREEN);
    label_off(SHIFT_LABEL);
    EXPECT_EQ(sim::attr_at(24, 2), ATTR_REV_WHITE);
}

TEST_F(LabelsTest, ProgramAndRestoreKeys) {
    program_keys();
    EXPECT_TRUE(labels.keys_programmed);
    EXPECT_TRUE(kbd::keys_are_programmed());
    restore_keys();
    EXPECT_FALSE(labels.keys_programmed);
    EXPECT_FALSE(kbd::keys_are_programmed());

    // A second restore leaves the keyboard alone.
    kbd::program_keys_service();
    // The keyboard was programmed directly, without labels.keys_programmed being set;
    // restore_keys() goes by that flag and so does nothing.
    restore_keys();
    EXPECT_TRUE(kbd::keys_are_programmed());
    // Puts the keyboard back by hand, because restore_keys() just declined to.
    kbd::restore_keys_service();

    // Programming twice reads the assignments once.
    program_keys();
    kbd::restore_keys_service();
    // The flag is still set from the first call while the keyboard has been restored behind its
    // back. A second call that did the work again would leave the keys programmed, and the check
    // below would fail.
    program_keys();
    EXPECT_FALSE(kbd::keys_are_programmed());
}

}  // namespace
