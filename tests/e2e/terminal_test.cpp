// The program on a real terminal: characters at their columns, the keys a
// terminal sends, and the terminal given back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using Terminal = ProgramTest;

// tmux counts characters of ambiguous East Asian width (●, the line
// graphics) as one column and has no setting to make them two, so only the
// narrow case can be run here: the program must then pad such a
// double-byte character with a blank to keep every later column in place.
TEST_F(Terminal, CharactersKeepTheirColumnsWhenAmbiguousWidthIsNarrow) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    host().command("send ●　ｶﾀｶﾅ ok");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(21).find("ok") != std::string::npos; },
                            "the line with ●"));
    ScreenGrid g = screen();
    struct At {
        int col;
        const char* text;
    };
    // ● and the full-width blank take two columns each, the half-width
    // katakana one each.
    const At expected[] = {{1, "●"}, {2, " "}, {3, "　"}, {5, "ｶ"}, {6, "ﾀ"}, {7, "ｶ"},
                           {8, "ﾅ"}, {9, " "}, {10, "o"}, {11, "k"}, {12, " "}};
    for (const At& a : expected) EXPECT_EQ(g.at(21, a.col).text, a.text) << "column " << a.col;
    EXPECT_TRUE(g.at(21, 4).continuation());
}

// A key file that gives each key under test its own effect on the input
// line, so that a key decoded as another shows.
const char kKeyTestFile[] =
    "; keys under test\r\n"
    "F10  45  END\r\n"
    "^M   5\r\n"
    "^\\   1\r\n"
    "^]   2\r\n"
    "^L   11\r\n"
    "F1   7   F1\r\n"
    "F11  10  SF1\r\n"
    "UP   9\r\n"
    "INS  46\r\n"
    "DEL  6\r\n"
    "HOME 2\r\n"
    "END  8\r\n"
    "^[   13\r\n";

struct KeyCase {
    const char* key;       // tmux's name for it
    const char* expected;  // the input line after "abc|def", the key and "X"
    bool alternate;        // the key switched to the other input line
};

// With the cursor after "abc" of "abcdef": F1 to the start, Shift+F1 erases
// to the start, Right one on, Ctrl+Right to the end, PageUp erases to the
// end, Delete the character under the cursor, Home (here) one back, End to
// the end, Insert the other input line, ESC clears the line.
const KeyCase kKeyCases[] = {
    {"F1", "Xabcdef", false},
    {"S-F1", "Xdef", false},
    {"Right", "abcdXef", false},
    {"C-Right", "abcdefX", false},
    {"PPage", "abcX", false},
    {"DC", "abcXef", false},
    {"Home", "abXcdef", false},
    {"End", "abcdefX", false},
    {"IC", "X", true},
    {"Escape", "X", false},
};

TEST_F(Terminal, KeysAreDecoded) {
    Launch how;
    how.key_file = kKeyTestFile;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    auto prompt_reversed = [](const ScreenGrid& g) { return g.at(22, 1).reverse; };
    for (const KeyCase& k : kKeyCases) {
        SCOPED_TRACE(std::string("key ") + k.key);
        pane().type("abcdef");
        pane().send_keys("Left");
        pane().send_keys("Left");
        pane().send_keys("Left");
        // The cursor stands after "abc": column 10.
        ASSERT_TRUE(wait_screen(
            [&](const ScreenGrid&) { return input_line() == "abcdef" && pane().format("#{cursor_x}") == "9"; },
            "\"abcdef\" with the cursor after \"abc\""));
        pane().send_keys(k.key);
        if (std::string(k.key) == "Escape") {
            // Anything typed right after a lone ESC would make a sequence of it.
            ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line().empty(); }, "the line cleared"));
        }
        pane().type("X");
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == k.expected; },
                                std::string("the input line \"") + k.expected + "\""));
        EXPECT_EQ(prompt_reversed(screen()), k.alternate);
        if (k.alternate) {
            pane().send_keys("C-l");
            pane().send_keys("IC");
            ASSERT_TRUE(wait_screen([&](const ScreenGrid& g) { return !prompt_reversed(g); }, "the first input line"));
        }
        pane().send_keys("C-l");
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line().empty(); }, "an empty input line"));
    }
}

struct EndCase {
    const char* name;
    int signal;              // 0: the exit through the menu
    int expected_exit;       // -1: not checked
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }


class TerminalRestored : public ProgramTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(TerminalRestored, MainScreenAndSettingsComeBack) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(pane().alternate_screen()) << "the program does not use the alternate screen";
    if (GetParam().signal == 0) {
        ASSERT_TRUE(exit_through_menu());
    } else {
        ASSERT_EQ(kill(program_pid(), GetParam().signal), 0);
        ASSERT_TRUE(wait_ended());
    }
    if (GetParam().expected_exit >= 0) {
        EXPECT_EQ(exit_status(), GetParam().expected_exit);
    }
    EXPECT_FALSE(pane().alternate_screen());
    EXPECT_EQ(screen().row_text(1), kBeforeMarker) << "the pane's earlier contents are not back";
    EXPECT_EQ(pane().format("#{cursor_flag}"), "1") << "the cursor is hidden";
    EXPECT_TRUE(terminal_settings_restored()) << "the terminal's settings differ from those before the program";
}

const EndCase kEndCases[] = {
    {"normal_end", 0, 0},
    {"sigterm", SIGTERM, -1},
    {"sigsegv", SIGSEGV, 128 + SIGSEGV},
};

INSTANTIATE_TEST_SUITE_P(Ends, TerminalRestored, ::testing::ValuesIn(kEndCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
