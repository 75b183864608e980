// Reading capture-pane output back into cells, without tmux.
#include "e2e/screen_grid.h"

#include <gtest/gtest.h>

namespace e2e {
namespace {

TEST(ScreenGrid, WideCharacterTakesTwoCellsAndAmbiguousOneCell) {
    // "入" is wide; "●" is of ambiguous width, which the C library (and so
    // tmux) counts as one column; "ｶ" is half-width.
    ScreenGrid g = parse_capture("入●ｶx\n");
    EXPECT_EQ(g.at(1, 1).text, "入");
    EXPECT_TRUE(g.at(1, 2).continuation());
    EXPECT_EQ(g.at(1, 3).text, "●");
    EXPECT_EQ(g.at(1, 4).text, "ｶ");
    EXPECT_EQ(g.at(1, 5).text, "x");
    EXPECT_EQ(g.slice(1, 1, 5), "入●ｶx");
    EXPECT_EQ(g.text_at(1, 1, "入●"), "入●");
    EXPECT_EQ(display_width("入力＞"), 6);
}

TEST(ScreenGrid, RowsFollowLinesAndUnwrittenCellsAreBlank) {
    ScreenGrid g = parse_capture("a\n\n  b\n");
    EXPECT_EQ(g.row_text(1), "a");
    EXPECT_EQ(g.row_text(2), "");
    EXPECT_EQ(g.at(3, 3).text, "b");
    EXPECT_EQ(g.at(25, 80).text, " ");
    EXPECT_TRUE(g.at(25, 80).plain());
    EXPECT_EQ(g.find_row("b"), 3);
    EXPECT_EQ(g.rows_containing("a"), 1);
}

TEST(ScreenGrid, TextBeyondTheLastColumnIsDropped) {
    std::string line(79, 'x');
    ScreenGrid g = parse_capture(line + "入\n" + "next\n");
    EXPECT_EQ(g.at(1, 80).text, " ");  // a wide character does not fit in one column
    EXPECT_EQ(g.row_text(2), "next");
}

struct SgrCase {
    const char* name;
    const char* captured;
    int col;
    int fg;
    bool reverse;
    bool bold;
};

void PrintTo(const SgrCase& c, std::ostream* os) { *os << c.name; }


class ScreenGridSgr : public ::testing::TestWithParam<SgrCase> {};

TEST_P(ScreenGridSgr, AttributesOfTheCell) {
    const SgrCase& c = GetParam();
    ScreenGrid g = parse_capture(c.captured);
    const Cell& cell = g.at(1, c.col);
    EXPECT_EQ(cell.fg, c.fg);
    EXPECT_EQ(cell.reverse, c.reverse);
    EXPECT_EQ(cell.bold, c.bold);
}

// What tmux writes: each change of attributes as its own sequence, and
// "\e[0m\e[39m\e[49m" to go back to the defaults.
const SgrCase kSgrCases[] = {
    {"reversed_cyan", "\x1b[7m\x1b[36mAB\x1b[0m\x1b[39m\x1b[49mC", 2, kCyan, true, false},
    {"reset_after", "\x1b[7m\x1b[36mAB\x1b[0m\x1b[39m\x1b[49mC", 3, kDefault, false, false},
    {"green_then_default", "\x1b[32mG\x1b[39mD", 2, kDefault, false, false},
    {"green", "\x1b[32mG\x1b[39mD", 1, kGreen, false, false},
    {"combined_params", "\x1b[1;7;33mY", 1, kYellow, true, true},
    {"reverse_off", "\x1b[7m\x1b[27mx", 1, kDefault, false, false},
    {"indexed_colour", "\x1b[38;5;3mx", 1, kYellow, false, false},
    {"colon_indexed_colour", "\x1b[38:5:6mx", 1, kCyan, false, false},
    {"true_colour", "\x1b[38;2;1;2;3;7mx", 1, 256, true, false},
    {"bright", "\x1b[93mx", 1, 11, false, false},
    {"empty_is_reset", "\x1b[33m\x1b[mx", 1, kDefault, false, false},
    {"other_sequences_ignored", "\x1b[33m\x1b[2K\x1b]0;title\x07x", 1, kYellow, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScreenGridSgr, ::testing::ValuesIn(kSgrCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ScreenGrid, DumpMarksAttributes) {
    ScreenGrid g = parse_capture("\x1b[7mR\x1b[0m \x1b[33my\x1b[7mY\n");
    std::string d = g.dump();
    EXPECT_NE(d.find(" 1| R yY"), std::string::npos) << d;
    EXPECT_NE(d.find("  | R yY\n"), std::string::npos) << d;
}

}  // namespace
}  // namespace e2e
