// A random series of changes to the cell model, each frame the renderer
// makes fed to a model of the terminal. After every frame the terminal shows
// the cell model: every character at its columns, the colour and reversal of
// every cell, the cursor where the model has it. With the width of
// ambiguous characters unknown, the frame must come out right on a terminal
// that draws them narrow and on one that draws them wide.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/posix/render.h"
#include "platform/screen.h"
#include "terminal_model.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== rule broken: %s\n", what.c_str());
    std::abort();
}

// Codes worth drawing: ASCII, half-width katakana, the label dot, the
// single-byte line graphics, full-width and ambiguous double-byte characters
// (symbols, Greek, Cyrillic, box drawing), the full-width blank, codes
// without a Unicode form and of the private area, control codes.
const uint16_t CODES[] = {'A', 'z', ' ', '~', 0xB1, 0xDF, 0x80, 0x95, 0x96, 0x98, 0x9B, 0x93FA, 0x82A0,
                          0x819C, 0x81A6, 0x839F, 0x8440, 0x849F, 0x84AA, 0x8140, 0x81AD, 0xF040, 0x07,
                          0x1B, 0x0A, 0x7F, 0xFD, 0x8160, 0x8794};

// The SGR colour digit of the machine's colour, -1 for the default white.
int sgr_colour(uint8_t attr) {
    static const int digit[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    return digit[attr & 7];
}

std::string describe(int r, int c, const scr::Cell& m, const term::Cell& t) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "row %d column %d: model code %04X attr %02X half %d; terminal U+%04X%s%s fg %d bg %d%s",
                  r, c, m.ch, m.attr, m.half, t.cp, t.wide ? " wide" : "", t.continuation ? " right half" : "", t.fg,
                  t.bg, t.reverse ? " reversed" : "");
    return buf;
}

void compare(const term::Screen& ts, int shown_rows, const std::string& frames) {
    if (!ts.error.empty()) fail("the terminal model: " + ts.error + "\nframes: " + frames);
    term::Screen& t = const_cast<term::Screen&>(ts);
    for (int r = 1; r <= shown_rows; ++r)
        for (int c = 1; c <= scr::COLS; ++c) {
            const scr::Cell& m = scr::cell(r, c);
            const term::Cell& x = t.at(r, c);
            auto where = [&] { return describe(r, c, m, x) + "\nframes: " + frames; };
            // The colour: every cell's reversal, the foreground where it shows.
            const bool blank = x.cp == ' ' || x.cp == 0x3000 || x.continuation;
            if (x.reverse != ((m.attr & scr::REVERSE) != 0)) fail("reversal differs at " + where());
            const int want = sgr_colour(m.attr);
            const bool fg_ok = x.fg == want || (want == 7 && x.fg == -1);
            if ((!blank || x.reverse) && !fg_ok) fail("colour differs at " + where());
            if (x.bg != -1 && x.bg != 0) fail("background at " + where());
            // The character.
            if (m.half == 0) {
                if (x.wide || x.continuation) fail("a single-byte cell drawn wide at " + where());
                if (m.ch >= 0x20 && m.ch < 0x7F && x.cp != m.ch) fail("character differs at " + where());
                if ((m.ch < 0x20 || m.ch == 0x7F) && x.cp != '?') fail("a control code drawn at " + where());
            } else if (m.half == 1 && c < scr::COLS && scr::cell(r, c + 1).half == 2 && scr::cell(r, c + 1).ch == m.ch) {
                const term::Cell& y = t.at(r, c + 1);
                if (x.continuation) fail("a double-byte character not at its column: " + where());
                if (x.wide ? !y.continuation : y.cp != ' ' || y.wide) fail("a double-byte character's right column at " + where());
                const uint32_t cp = cp932::to_unicode(m.ch);
                if (cp >= 0x80 && !(cp >= 0xE000 && cp <= 0xF8FF) && x.cp != cp) fail("character differs at " + where());
                ++c;
            } else if (m.half == 2 && c > 1 && scr::cell(r, c - 1).half == 1 && scr::cell(r, c - 1).ch == m.ch) {
                // checked with its left half
            } else {
                if (x.cp != ' ' || x.wide || x.continuation) fail("a lone half not blank at " + where());
            }
        }
    const int cr = scr::cursor_row(), cc = scr::cursor_col() > scr::COLS ? scr::COLS : scr::cursor_col();
    const bool show = scr::cursor_visible() && cr <= shown_rows;
    if (t.cursor_visible != show) fail("cursor visibility differs\nframes: " + frames);
    if (show && (t.row != cr || t.col != cc || t.wrap_pending))
        fail("cursor at " + std::to_string(t.row) + "," + std::to_string(t.col) + " not " + std::to_string(cr) + "," +
             std::to_string(cc) + "\nframes: " + frames);
}

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t next() {
        if (n == 0) return 0;
        --n;
        return *p++;
    }
};

px::Width width_of(int n) { return n == 0 ? px::Width::narrow : n == 1 ? px::Width::wide : px::Width::unknown; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const uint8_t how = in.next();
    px::RenderTarget target;
    target.ambiguous = width_of(how % 3);
    target.box = width_of((how / 3) % 3);
    target.rows = (how & 0x80) ? 24 : 25;
    target.cols = 80;

    // The terminals the frames must come out right on.
    std::vector<term::Screen> terminals;
    for (int amb = 0; amb < 2; ++amb)
        for (int box = 0; box < 2; ++box) {
            if (target.ambiguous != px::Width::unknown && (target.ambiguous == px::Width::wide) != (amb == 1)) continue;
            if (target.box != px::Width::unknown && (target.box == px::Width::wide) != (box == 1)) continue;
            terminals.emplace_back(target.rows, 80, amb == 1, box == 1);
        }

    scr::reset();
    px::render_reset(target);
    std::string frames;
    auto frame = [&] {
        std::string out;
        px::render_frame(out);
        frames += out;
        frames += "\n----\n";
        for (term::Screen& t : terminals) {
            t.feed(out);
            compare(t, target.rows < scr::ROWS ? target.rows : scr::ROWS, frames);
        }
    };
    frame();

    scr::SavedRow saved;
    scr::save_row(1, saved);
    for (int ops = 0; in.n > 0 && ops < 300; ++ops) {
        const uint8_t op = in.next();
        const int row = in.next() % 25 + 1;
        const int col = in.next() % 80 + 1;
        switch (op % 12) {
        case 0: {  // text of any bytes
            scr::set_cursor(row, col);
            scr::set_attr(in.next() & 0x0F);
            std::string text;
            for (int k = in.next() % 24; k > 0; --k) text += (char)in.next();
            scr::print(text);
            break;
        }
        case 1:
        case 2: {  // characters worth drawing
            scr::set_cursor(row, col);
            scr::set_attr(in.next() & 0x0F);
            for (int k = in.next() % 12 + 1; k > 0; --k) scr::put_char(CODES[in.next() % (sizeof CODES / sizeof *CODES)]);
            break;
        }
        case 3:
            scr::scroll_up(row, row + in.next() % (26 - row));
            break;
        case 4:
            scr::scroll_down(row, row + in.next() % (26 - row));
            break;
        case 5:
            scr::set_cursor(row, col);
            scr::set_attr(in.next() & 0x0F);
            scr::clear_to_eol();
            break;
        case 6:
            scr::set_attr(in.next() & 0x0F);
            scr::clear_rect(row, col, in.next() % 25 + 1, in.next() % 80 + 1);
            break;
        case 7:
            scr::clear_rows(row, row + in.next() % (26 - row));
            break;
        case 8:
            if (in.next() & 1) scr::save_row(row, saved);
            else scr::restore_row(row, saved);
            break;
        case 9:
            scr::set_cursor(row, col);
            if (in.next() & 1) scr::cursor_show();
            else scr::cursor_hide();
            break;
        case 10:
            if (in.next() % 8 == 0) scr::clear_screen_home();
            else frame();
            break;
        default:
            frame();
        }
    }
    frame();
    return 0;
}
