// The renderer's output for changes of the cell model: only what changed,
// scroll regions for moved bands, the right columns for every character.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/posix/render.h"
#include "platform/terminal/screen.h"

namespace {

std::string count_of(const std::string& hay, const std::string& needle, int* n) {
    *n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++*n;
    return hay;
}

class Render : public ::testing::Test {
protected:
    void SetUp() override { start(px::Width::narrow, px::Width::narrow); }
    void start(px::Width ambiguous, px::Width box, int rows = 25) {
        scr::reset();
        px::RenderTarget t;
        t.rows = rows;
        t.ambiguous = ambiguous;
        t.box = box;
        px::render_reset(t);
        frame();  // the first frame clears and paints everything
    }
    std::string frame() {
        std::string out;
        px::render_frame(out);
        return out;
    }
    void at(int row, int col, const std::string& sjis, uint8_t attr = scr::WHITE) {
        scr::set_cursor(row, col);
        scr::set_attr(attr);
        scr::print(sjis);
        scr::set_attr(scr::WHITE);
    }
    // Drops cursor positioning, so that what a row gets can be compared
    // whichever way the renderer chose to get there.
    static std::string text_of(const std::string& out) {
        std::string t;
        for (size_t i = 0; i < out.size(); ++i) {
            if (out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '[') {
                size_t j = i + 2;
                while (j < out.size() && ((out[j] >= '0' && out[j] <= '9') || out[j] == ';')) ++j;
                if (j < out.size() && (out[j] == 'H' || out[j] == 'G')) {
                    i = j;
                    continue;
                }
            }
            t += out[i];
        }
        return t;
    }
};

TEST_F(Render, ScrolledBandUsesTheScrollRegionAndCostsAboutOneRow) {
    for (int r = 1; r <= 21; ++r) at(r, 1, "line " + std::to_string(r) + std::string(60, 'x'));
    frame();
    // one received line: the band moves up, the bottom row gets the new text
    scr::scroll_up(1, 21);
    scr::set_cursor(21, 1);
    scr::clear_to_eol();
    at(21, 1, "new line");
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[1;21r"), std::string::npos) << out;
    EXPECT_NE(out.find("new line"), std::string::npos);
    EXPECT_EQ(out.find("line 5"), std::string::npos) << "the moved rows are not sent again";
    EXPECT_LT(out.size(), 120u) << out;

    // five lines in one frame: the region set before stays, five line feeds
    for (int i = 0; i < 5; ++i) {
        scr::scroll_up(1, 21);
        scr::set_cursor(21, 1);
        scr::clear_to_eol();
        at(21, 1, "burst " + std::to_string(i));
    }
    out = frame();
    int regions = 0;
    count_of(out, "\x1b[1;21r", &regions);
    EXPECT_EQ(regions, 0) << out;
    EXPECT_LT(out.size(), 5 * 40u) << out;
}

TEST_F(Render, BandMovedDownUsesReverseIndex) {
    for (int r = 1; r <= 14; ++r) at(r, 1, "view " + std::to_string(r));
    frame();
    scr::scroll_down(1, 14);
    at(1, 1, "top   ");
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[1;14r"), std::string::npos);
    EXPECT_NE(out.find("\x1bM"), std::string::npos);
    EXPECT_EQ(out.find("view 7"), std::string::npos);
}

TEST_F(Render, OnlyChangedCellsGoOut) {
    at(5, 1, std::string(80, 'a'));
    frame();
    EXPECT_EQ(frame(), "") << "nothing changed, nothing sent";
    at(5, 40, "B");
    std::string out = frame();
    EXPECT_TRUE(out.find("\x1b[5;40HB") != std::string::npos || out.find("\x1b[40GB") != std::string::npos) << out;
    EXPECT_EQ(out.find('a'), std::string::npos);
    EXPECT_LT(out.size(), 40u);
}

// From plain white to each attribute and back: with explicit colours (the
// default) every cell has its foreground and the black background; with
// HARUMO_COLOURS=terminal white is the terminal's default colour.
TEST_F(Render, AttributesBecomeColoursAndReverseVideo) {
    struct Case {
        uint8_t attr;
        const char* to;    // sent before X, from white
        const char* back;  // sent before Y, back to white
    };
    const Case explicit_cases[] = {
        {4, "\x1b[32m", "\x1b[37m"},          // green
        {5, "\x1b[36m", "\x1b[37m"},          // cyan
        {6, "\x1b[33m", "\x1b[37m"},          // yellow
        {1, "\x1b[34m", "\x1b[37m"},          // blue
        {2, "\x1b[31m", "\x1b[37m"},          // red
        {3, "\x1b[35m", "\x1b[37m"},          // magenta
        {4 | 8, "\x1b[32;7m", "\x1b[37;27m"}, // reversed green
        {7 | 8, "\x1b[7m", "\x1b[27m"},       // reversed white
    };
    const Case terminal_cases[] = {
        // from white, a colour alone changes without a reset first; the
        // colours of text are the cube's dark forms, a reversed colour is
        // the colour behind black or white text
        {4, "\x1b[38;5;28m", "\x1b[39m"},
        {5, "\x1b[38;5;23m", "\x1b[39m"},
        {6, "\x1b[38;5;94m", "\x1b[39m"},
        {1, "\x1b[38;5;19m", "\x1b[39m"},
        {2, "\x1b[38;5;124m", "\x1b[39m"},
        {3, "\x1b[38;5;127m", "\x1b[39m"},
        {4 | 8, "\x1b[0;38;5;16;48;5;40m", "\x1b[0m"},
        {7 | 8, "\x1b[0;7m", "\x1b[0m"},
    };
    struct Mode {
        const char* colours;  // HARUMO_COLOURS
        const char* first;    // how the first frame starts
        const Case* cases;
    };
    const Mode modes[] = {
        {nullptr, "\x1b[0;37;40m\x1b[r\x1b[H\x1b[2J", explicit_cases},
        {"terminal", "\x1b[0m\x1b[r\x1b[H\x1b[2J", terminal_cases},
    };
    for (const Mode& m : modes) {
        SCOPED_TRACE(m.colours ? m.colours : "explicit");
        if (m.colours) setenv("HARUMO_COLOURS", m.colours, 1);
        else unsetenv("HARUMO_COLOURS");
        scr::reset();
        px::render_reset(px::RenderTarget{});
        EXPECT_EQ(frame().rfind(m.first, 0), 0u);
        for (int i = 0; i < 8; ++i) {
            const Case& c = m.cases[i];
            SCOPED_TRACE(c.attr);
            at(3, 1, "X", c.attr);
            std::string out = frame();
            EXPECT_NE(out.find(std::string(c.to) + "X"), std::string::npos) << out;
            at(3, 1, "Y");
            out = frame();
            EXPECT_NE(out.find(std::string(c.back) + "Y"), std::string::npos) << out;
        }
    }
    unsetenv("HARUMO_COLOURS");
}

// The relative luminance of a colour of the 256-colour palette (0 to 15 as
// xterm has them), and the contrast ratio of two luminances.
double luminance(int index) {
    static const int basic[16][3] = {{0, 0, 0},     {205, 0, 0},     {0, 205, 0},   {205, 205, 0},
                                     {0, 0, 238},   {205, 0, 205},   {0, 205, 205}, {229, 229, 229},
                                     {127, 127, 127}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                     {92, 92, 255}, {255, 0, 255},   {0, 255, 255}, {255, 255, 255}};
    int rgb[3];
    if (index < 16) {
        for (int k = 0; k < 3; ++k) rgb[k] = basic[index][k];
    } else if (index < 232) {
        const int cube[3] = {(index - 16) / 36, (index - 16) / 6 % 6, (index - 16) % 6};
        for (int k = 0; k < 3; ++k) rgb[k] = cube[k] ? 55 + 40 * cube[k] : 0;
    } else {
        for (int k = 0; k < 3; ++k) rgb[k] = 8 + 10 * (index - 232);
    }
    double linear[3];
    for (int k = 0; k < 3; ++k) {
        const double c = rgb[k] / 255.0;
        linear[k] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

double contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// With HARUMO_COLOURS=terminal on a light theme (black text on white),
// every attribute's text against its background, as the terminal shows
// them after the SGR the renderer sends, reads at 4.5:1 at least.
TEST_F(Render, TerminalColoursReadOnALightTheme) {
    constexpr int kDefault = -1;
    setenv("HARUMO_COLOURS", "terminal", 1);
    for (int attr = 1; attr < 16; ++attr) {
        if (attr == 8) continue;  // reversed black is never drawn
        SCOPED_TRACE(attr);
        scr::reset();
        px::render_reset(px::RenderTarget{});
        frame();
        at(3, 1, "X", (uint8_t)attr);
        const std::string out = frame();
        const size_t x = out.find('X');
        ASSERT_NE(x, std::string::npos) << out;
        // The last SGR before it.
        size_t sgr = std::string::npos, end = 0;
        for (size_t at = out.find("\x1b["); at != std::string::npos && at < x; at = out.find("\x1b[", at + 1)) {
            size_t f = at + 2;
            while (f < x && out[f] >= 0x20 && out[f] <= 0x3f) ++f;
            if (f < x && out[f] == 'm') sgr = at, end = f;
        }
        // Applies the SGR before the X (if any: white is drawn in the
        // state after the first frame) to the defaults.
        int fg = kDefault, bg = kDefault;
        bool reverse = false;
        std::vector<int> v;
        std::string params = sgr == std::string::npos ? "" : out.substr(sgr + 2, end - sgr - 2);
        for (size_t p = 0;;) {
            size_t q = params.find(';', p);
            v.push_back(std::atoi(params.substr(p, q == std::string::npos ? std::string::npos : q - p).c_str()));
            if (q == std::string::npos) break;
            p = q + 1;
        }
        for (size_t k = 0; k < v.size(); ++k) {
            const int n = v[k];
            if (n == 0) fg = bg = kDefault, reverse = false;
            else if (n == 7) reverse = true;
            else if (n >= 30 && n <= 37) fg = n - 30;
            else if (n == 39) fg = kDefault;
            else if (n >= 40 && n <= 47) bg = n - 40;
            else if ((n == 38 || n == 48) && k + 2 < v.size() && v[k + 1] == 5) {
                (n == 38 ? fg : bg) = v[k + 2];
                k += 2;
            }
        }
        double text = fg == kDefault ? luminance(0) : luminance(fg);
        double back = bg == kDefault ? luminance(15) : luminance(bg);
        if (reverse) std::swap(text, back);
        EXPECT_GE(contrast(text, back), 4.5) << "after " << params;
    }
    unsetenv("HARUMO_COLOURS");
}

// What one cell pair or cell is sent as, by the width the terminal gives
// ambiguous characters.
TEST_F(Render, CharactersKeepTheirColumnsWhateverTheAmbiguousWidth) {
    const std::string circle = "\x81\x9c";  // ● (ambiguous width)
    const std::string kanji = "\x8a\xbf";   // 漢 (always wide)
    const std::string hline = "\x95";       // single-byte horizontal line
    struct Case {
        px::Width width;
        std::string sjis;
        std::string sent;
    } cases[] = {
        {px::Width::narrow, circle, "\xe2\x97\x8f "},          // one column drawn, a blank after
        {px::Width::wide, circle, "\xe2\x97\x8f" "Z"},         // two columns drawn, nothing after
        {px::Width::unknown, circle, "  \x1b[10G\xe2\x97\x8f"},// blanks first, then over them
        {px::Width::narrow, kanji, "\xe6\xbc\xa2" "Z"},
        {px::Width::wide, kanji, "\xe6\xbc\xa2" "Z"},
        {px::Width::narrow, hline, "\xe2\x94\x80" "Z"},
        {px::Width::wide, hline, "-Z"},                        // ASCII where it would take two
        {px::Width::unknown, hline, "-Z"},                     // ... or may take two
        {px::Width::unknown, "\x80", "\x1b[2m.\x1b[22mZ"},
        {px::Width::narrow, "\xb1", "\xef\xbd\xb1" "Z"},       // half-width katakana
        {px::Width::narrow, "\xa5", "\xef\xbd\xa5" "Z"},       // half-width middle dot
        {px::Width::narrow, "\x80", "\x1b[2m\xc2\xb7\x1b[22mZ"}, // empty-label glyph, dim
        {px::Width::narrow, "\xf0\x40", "\xe3\x80\x93" "Z"},   // user-defined: wide replacement
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sjis);
        start(c.width, c.width);
        scr::set_cursor(7, 10);
        // single-byte codes go through put_char: print would take the
        // machine's graphics (80h-9Fh) for lead bytes
        if (c.sjis.size() == 1) scr::put_char((uint8_t)c.sjis[0]);
        else scr::print(c.sjis);
        scr::put_char('Z');
        std::string out = frame();
        EXPECT_NE(out.find(c.sent), std::string::npos) << out;
    }
}

TEST_F(Render, UnknownWidthPlacesTheCursorAfresh) {
    start(px::Width::unknown, px::Width::unknown);
    at(2, 1, "\x81\x9c" "A");
    scr::put_char(0x95);
    scr::put_char('B');
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[3GA-B"), std::string::npos) << out;
}

TEST_F(Render, WritingOverHalfADoubleByteCharacterRewritesTheOtherHalf) {
    at(4, 10, "\x8a\xbf");
    frame();
    at(4, 11, "x");  // the model leaves a blank at column 10
    std::string out = frame();
    EXPECT_TRUE(out.find("\x1b[4;10H x") != std::string::npos || out.find("\x1b[10G x") != std::string::npos) << out;
}

TEST_F(Render, TrailingBlanksAreOneErase) {
    at(9, 1, std::string(80, 'q'));
    frame();
    scr::set_cursor(9, 5);
    scr::clear_to_eol();
    std::string out = frame();
    EXPECT_NE(text_of(out).find("\x1b[K"), std::string::npos) << out;
    EXPECT_EQ(out.find(' '), std::string::npos);
    EXPECT_LT(out.size(), 40u);
}

TEST_F(Render, Row25IsLeftOutOnA24RowTerminal) {
    start(px::Width::narrow, px::Width::narrow, 24);
    at(25, 1, "bottom");
    at(24, 1, "labels");
    std::string out = frame();
    EXPECT_EQ(out.find("bottom"), std::string::npos);
    EXPECT_NE(out.find("labels"), std::string::npos);
}

TEST_F(Render, CursorIsShownAndHiddenOnRequest) {
    scr::cursor_hide();
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[?25l"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos);
    scr::set_cursor(22, 7);
    EXPECT_EQ(frame(), "") << "a hidden cursor is not moved";
    scr::cursor_show();
    out = frame();
    EXPECT_NE(out.find("\x1b[22;7H\x1b[?25h"), std::string::npos) << out;
}

TEST_F(Render, OverflowedMovesFallBackToADifference) {
    for (int r = 1; r <= 21; ++r) at(r, 1, "row " + std::to_string(r));
    frame();
    for (int i = 0; i < 100; ++i) scr::scroll_up(1, 21);  // more moves than are recorded
    EXPECT_TRUE(scr::damage().moves_overflowed);
    frame();
    EXPECT_EQ(frame(), "");
    // the terminal copy agrees with the model: a change shows up alone
    at(1, 1, "Z");
    std::string out = frame();
    EXPECT_NE(out.find("\x1b[1HZ"), std::string::npos) << out;
}

TEST_F(Render, SynchronizedUpdatesOnlyWhenAskedForAndZeroIsOff) {
    struct Case {
        const char* value;  // nullptr: unset
        bool wrapped;
    };
    const Case cases[] = {{nullptr, false}, {"0", false}, {"", false}, {"1", true}, {"yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        if (c.value) setenv("HARUMO_SYNC", c.value, 1);
        else unsetenv("HARUMO_SYNC");
        start(px::Width::narrow, px::Width::narrow);
        at(3, 1, "x");
        EXPECT_EQ(frame().find("\x1b[?2026h") != std::string::npos, c.wrapped);
    }
    unsetenv("HARUMO_SYNC");
}

}  // namespace
