// The screen's colours on any terminal theme: every cell the program draws
// carries its own foreground and the black background, unless
// HARUMO_COLOURS=terminal asks for the terminal's default colours (with a
// background colour only behind reversed items, with their own text
// colour); the terminal's own colours come back at the end.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

// The colour state of a terminal as the program's output sets it, and
// every place the output paints cells while a colour is the terminal's
// default.
class ColourTracker {
public:
    struct Finding {
        size_t offset;
        std::string what;
    };

    // Reads the output from the renderer's first full repaint (the clear
    // after the start-up queries) to the end of the alternate screen.
    void run(const std::string& out, size_t from, size_t to) {
        for (size_t i = from; i < to;) i = step(out, i, to);
    }
    const std::vector<Finding>& defaults_painted() const { return painted_; }
    bool background_ever_set() const { return bg_set_; }
    // A character painted on a background colour of its own with the
    // terminal's default foreground (which may not read on it).
    bool background_without_foreground() const { return bare_bg_; }
    bool white_ever_explicit() const { return white_set_; }

private:
    size_t step(const std::string& s, size_t i, size_t to) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == 0x1b && i + 1 < to) {
            if (s[i + 1] == '[') return csi(s, i, to);
            if (s[i + 1] == 'M') paint(i, "reverse index");
            return i + 2;
        }
        if (c == '\n') paint(i, "line feed");
        else if (c >= 0x20 && c != 0x7f && (c < 0x80 || c >= 0xc0)) {
            paint(i, "character");
            bare_bg_ |= bg_ >= 0 && fg_ < 0;
        }
        return i + 1;
    }

    size_t csi(const std::string& s, size_t i, size_t to) {
        size_t j = i + 2;
        while (j < to && static_cast<unsigned char>(s[j]) >= 0x20 && static_cast<unsigned char>(s[j]) <= 0x3f) ++j;
        if (j >= to) return to;
        const std::string params = s.substr(i + 2, j - i - 2);
        const char final = s[j];
        if (final == 'm' && (params.empty() || params[0] != '?')) sgr(params);
        else if ((final == 'J' || final == 'K' || final == 'X') && (params.empty() || params[0] != '?'))
            paint(i, std::string("erase ") + final);
        return j + 1;
    }

    void sgr(const std::string& params) {
        std::vector<int> v;
        size_t p = 0;
        do {
            size_t q = params.find(';', p);
            std::string f = params.substr(p, q == std::string::npos ? std::string::npos : q - p);
            v.push_back(f.empty() ? 0 : std::atoi(f.c_str()));
            p = q == std::string::npos ? q : q + 1;
        } while (p != std::string::npos);
        for (size_t k = 0; k < v.size(); ++k) {
            const int n = v[k];
            if (n == 0) fg_ = bg_ = -1;
            else if (n >= 30 && n <= 37) fg_ = n - 30, white_set_ |= n == 37;
            else if (n == 39) fg_ = -1;
            else if (n >= 40 && n <= 47) bg_ = n - 40, bg_set_ = true;
            else if (n == 49) bg_ = -1;
            else if ((n == 38 || n == 48) && k + 2 < v.size() && v[k + 1] == 5) {
                (n == 38 ? fg_ : bg_) = v[k + 2];
                bg_set_ |= n == 48;
                k += 2;
            }
        }
    }

    void paint(size_t at, const std::string& what) {
        if (fg_ < 0 || bg_ < 0)
            painted_.push_back({at, what + (fg_ < 0 ? " in the default foreground" : " in the default background")});
    }

    int fg_ = -1, bg_ = -1;
    bool bg_set_ = false, white_set_ = false, bare_bg_ = false;
    std::vector<Finding> painted_;
};

class Colours : public ProgramTest {
protected:
    // A run that draws most of what the program draws: the title screen
    // and its notice, the labels, received lines scrolling, a menu with
    // its reversed title and item; then the exit. What the program wrote
    // on the alternate screen from its first full repaint on.
    std::string run_and_take_output(const std::string& setting) {
        Launch how;
        if (!setting.empty()) how.shell_setup = "export " + setting;
        how.env.reset();  // a first run: the notice about the new settings file too
        if (!launch(how) || !wait_started()) return {};
        for (int i = 0; i < 25; ++i) host().command("say 花子 こんばんは " + std::to_string(i));
        if (!wait_screen([](const ScreenGrid& g) { return g.row_text(21).find("こんばんは 24") != std::string::npos; },
                         "the last received line"))
            return {};
        pane().send_keys("F10");
        if (!wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") > 0; }, "the exit menu")) return {};
        last_grid = screen();
        pane().send_keys("Down");
        pane().send_keys("Enter");
        if (!wait_ended()) return {};
        std::string out;
        wait_until([&] {
            out = pane_output();
            return out.find("\x1b[?1049l") != std::string::npos;
        });
        const size_t enter = out.find("\x1b[?1049h");
        const size_t leave = out.rfind("\x1b[?1049l");
        if (enter == std::string::npos || leave == std::string::npos) {
            ADD_FAILURE() << "the alternate screen was not entered and left";
            return {};
        }
        // The renderer's first frame starts with the clear after the colour.
        const size_t first = out.find("\x1b[r\x1b[H\x1b[2J", enter);
        if (first == std::string::npos || first > leave) {
            ADD_FAILURE() << "no full repaint";
            return {};
        }
        size_t from = out.rfind("\x1b[", first - 1);
        return out.substr(from, leave - from);
    }

    ScreenGrid last_grid;
};

TEST_F(Colours, EveryDrawnCellHasAnExplicitForegroundAndTheBlackBackground) {
    const std::string out = run_and_take_output("");
    ASSERT_FALSE(out.empty());
    ColourTracker t;
    t.run(out, 0, out.size());
    for (const auto& f : t.defaults_painted())
        ADD_FAILURE() << f.what << " at " << f.offset << ": ..."
                      << out.substr(f.offset < 40 ? 0 : f.offset - 40, 60) << "...";
    // What the pane shows with the menu open: written cells on black,
    // reversed ones too (black letters on their colour).
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) {
            const Cell& cell = last_grid.at(r, c);
            if (cell.text == " " || cell.continuation()) continue;
            EXPECT_EQ(cell.bg, kBlack) << "row " << r << ", column " << c << " \"" << cell.text << "\"";
            EXPECT_NE(cell.fg, kDefault) << "row " << r << ", column " << c << " \"" << cell.text << "\"";
        }
    EXPECT_TRUE(terminal_settings_restored());
}

TEST_F(Colours, TerminalSettingKeepsTheTerminalsDefaultColours) {
    const std::string out = run_and_take_output("HARUMO_COLOURS=terminal");
    ASSERT_FALSE(out.empty());
    ColourTracker t;
    t.run(out, 0, out.size());
    // A background colour only behind the text colour that goes with it
    // (reversed items); everything else on the terminal's background.
    EXPECT_TRUE(t.background_ever_set()) << "the menu's reversed items";
    EXPECT_FALSE(t.background_without_foreground()) << "text on a colour in the default foreground";
    EXPECT_FALSE(t.white_ever_explicit()) << "white was sent as a colour";
    EXPECT_FALSE(t.defaults_painted().empty());
    for (int r = 1; r <= 24; ++r)
        for (int c = 1; c <= 80; ++c) {
            const auto& cell = last_grid.at(r, c);
            EXPECT_TRUE(cell.bg == kDefault || cell.fg != kDefault) << "row " << r << ", column " << c;
        }
}

}  // namespace
}  // namespace e2e
