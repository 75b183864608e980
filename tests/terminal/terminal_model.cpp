/*
 * Replays the bytes a renderer wrote on a grid of cells and compares the outcome with the
 * program's own screen cells. The parser in feed splits the bytes into control functions and
 * characters and passes them to helpers that change the cursor, colours, scroll region and cells
 * of one Screen. This state carries over from one feed to the next, but an escape sequence or a
 * UTF-8 character must be whole within a single call. The first problem met stays in error, and
 * model_difference reports it before it compares anything. Rows and columns count from 1.
 */
#include "terminal_model.h"

#include <clocale>
#include <cstdio>
#include <cwchar>

#include "platform/text/cp932.h"
#include "platform/terminal/screen.h"

namespace term {

Screen::Screen(int r, int c, bool amb, bool box)
    : rows(r), cols(c), ambiguous_wide(amb), box_wide(box), cells((size_t)(r * c)), bottom(r) {
    // wcwidth depends on LC_CTYPE, so the locale must be set before the first width call. The
    // static runs this once per process, and after a failure each Screen built starts with the
    // error.
    static const bool locale_set = std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr;
    if (!locale_set) error = "no C.UTF-8 locale";
}

// A negative wcwidth result (not printable) becomes 0, and 0 and 2 are passed on. Only a result of
// 1 is looked at further, so the two flags can widen a character but not narrow one.
int Screen::width(uint32_t cp) const {
    const int w = ::wcwidth((wchar_t)cp);
    if (w != 1) return w < 0 ? 0 : w;
    // Tested before the ambiguous range, which would take in these codes too: U+2500 stays one
    // column wide with box_wide off even when ambiguous_wide is on.
    if (cp >= 0x2500 && cp <= 0x257F) return box_wide ? 2 : 1;
    // Above Latin-1's control range, everything the C library draws one
    // column wide except the half-width forms is taken as of ambiguous width.
    const bool half_width_form = cp >= 0xFF61 && cp <= 0xFFDC;
    if (cp >= 0xA1 && !half_width_form) return ambiguous_wide ? 2 : 1;
    return 1;
}

namespace {

Cell blank_cell(const Screen& s) {
    Cell c;
    // An erased cell takes the current background, but the default foreground and no reversal.
    c.bg = s.bg;
    return c;
}

void scroll(Screen& s, int first, int last, int dir) {
    if (first >= last) return;
    if (dir > 0) {
        // Rows are copied from the top down, so that each is read before it is overwritten; the
        // other direction has to start at the bottom for the same reason.
        for (int r = first; r < last; ++r)
            for (int c = 1; c <= s.cols; ++c) s.at(r, c) = s.at(r + 1, c);
        for (int c = 1; c <= s.cols; ++c) s.at(last, c) = blank_cell(s);
    } else {
        for (int r = last; r > first; --r)
            for (int c = 1; c <= s.cols; ++c) s.at(r, c) = s.at(r - 1, c);
        for (int c = 1; c <= s.cols; ++c) s.at(first, c) = blank_cell(s);
    }
}

void line_feed(Screen& s) {
    s.wrap_pending = false;
    // Only the region from top to bottom scrolls, and only when the cursor is on its last row.
    // Below the region the cursor moves down until the last screen row and stays there. The column
    // is kept, as '\r' alone resets it.
    if (s.row == s.bottom) scroll(s, s.top, s.bottom, 1);
    else if (s.row < s.rows) ++s.row;
}

// Writing into a column breaks a two-column character standing there.
void break_wide_at(Screen& s, int c) {
    // With a wide character in columns 5 and 6, a write to 6 blanks 5 and a write to 5 blanks 6.
    // The cell at c itself is left for the caller to overwrite.
    Cell& x = s.at(s.row, c);
    if (x.continuation && c > 1) s.at(s.row, c - 1) = blank_cell(s);
    if (x.wide && c < s.cols) s.at(s.row, c + 1) = blank_cell(s);
}

void print(Screen& s, uint32_t cp) {
    const int w = s.width(cp);
    if (w == 0) {
        if (s.error.empty()) s.error = "not printable: U+" + std::to_string(cp);
        return;
    }
    // The wrap is put off until another character comes, so a row filled to its last column does
    // not scroll the screen by itself.
    if (s.wrap_pending) {
        s.col = 1;
        line_feed(s);
    }
    // Checked after the wrap, so a wide character following a full row goes to column 1 of the
    // next row and is no error.
    if (w == 2 && s.col == s.cols) {
        if (s.error.empty()) s.error = "a wide character in the last column";
        return;
    }
    // Both columns are cleared of old halves before the write: a wide character put at 5 over
    // others at 4-5 and 6-7 blanks columns 4 and 7.
    for (int k = 0; k < w; ++k) break_wide_at(s, s.col + k);
    Cell c;
    c.cp = cp;
    c.fg = s.fg;
    c.bg = s.bg;
    c.reverse = s.reverse;
    c.wide = w == 2;
    s.at(s.row, s.col) = c;
    if (w == 2) {
        Cell right = c;
        right.wide = false;
        right.continuation = true;
        right.cp = 0;
        s.at(s.row, s.col + 1) = right;
    }
    s.col += w;
    // In 80 columns a narrow character at 80, or a wide one at 79, brings col to 81; it goes back
    // to 80 and the wrap is left pending.
    if (s.col > s.cols) {
        s.col = s.cols;
        s.wrap_pending = true;
    }
}

// The SGR colour digit of the machine's colour, -1 for the default white.
int sgr_colour(uint8_t attr) {
    // The table moves bits: 1 becomes 4, 2 becomes 1 and 4 becomes 2, so attribute 3 gives 5. Bits
    // above the lowest three are ignored.
    static const int digit[8] = {0, 4, 1, 5, 2, 6, 3, 7};
    return digit[attr & 7];
}

std::string describe(int r, int c, const scr::Cell& m, const Cell& t) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "row %d column %d: model code %04X attr %02X half %d; terminal U+%04X%s%s fg %d bg %d%s",
                  r, c, m.ch, m.attr, m.half, t.cp, t.wide ? " wide" : "", t.continuation ? " right half" : "", t.fg,
                  t.bg, t.reverse ? " reversed" : "");
    return buf;
}

// Folds the bright colours 8 to 15 onto 0 to 7, so 12 becomes 4. Numbers from 16 up stay as they
// are and so match no result of sgr_colour.
int colour_of(int n) { return n >= 8 && n < 16 ? n - 8 : n; }

void sgr(Screen& s, const std::vector<int>& p) {
    if (p.empty()) {
        s.fg = s.bg = -1;
        s.reverse = false;
        return;
    }
    for (size_t i = 0; i < p.size(); ++i) {
        const int n = p[i];
        if (n == 0) {
            s.fg = s.bg = -1;
            s.reverse = false;
        } else if (n == 1 || n == 2 || n == 22) {
            // intensity: not compared
        } else if (n == 7) {
            s.reverse = true;
        } else if (n == 27) {
            s.reverse = false;
        } else if (n >= 30 && n <= 37) {
            s.fg = n - 30;
        } else if (n == 39) {
            s.fg = -1;
        } else if (n >= 40 && n <= 47) {
            s.bg = n - 40;
        } else if (n == 49) {
            s.bg = -1;
        } else if (n >= 90 && n <= 97) {
            s.fg = n - 90;
        } else if (n >= 100 && n <= 107) {
            // The form 38;5;n or 48;5;n uses three parameters. Skipping two keeps the 5 and the n
            // from being read as SGR codes of their own.
            s.bg = n - 100;
        } else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
            (n == 38 ? s.fg : s.bg) = colour_of(p[i + 2]);
            i += 2;
        } else if (s.error.empty()) {
            s.error = "SGR " + std::to_string(n);
        }
    }
}

void csi(Screen& s, bool priv, const std::vector<int>& p, char final) {
    // A missing parameter and a 0 both give the default, so "ESC [ ; 5 H" goes to row 1, column 5.
    auto arg = [&](size_t i, int def) { return i < p.size() && p[i] > 0 ? p[i] : def; };
    auto clamp = [](int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; };
    if (priv) {
        const int mode = arg(0, 0);
        if (mode == 25 && (final == 'h' || final == 'l')) s.cursor_visible = final == 'h';
        else if (mode == 2026 && (final == 'h' || final == 'l')) {
        } else if (s.error.empty()) s.error = std::string("private mode ") + std::to_string(mode) + final;
        return;
    }
    switch (final) {
    case 'H':
    case 'f':
        s.row = clamp(arg(0, 1), 1, s.rows);
        s.col = clamp(arg(1, 1), 1, s.cols);
        s.wrap_pending = false;
        break;
    case 'G':
        s.col = clamp(arg(0, 1), 1, s.cols);
        s.wrap_pending = false;
        break;
    case 'K':
        if (arg(0, 0) != 0 && s.error.empty()) s.error = "EL " + std::to_string(arg(0, 0));
        // If the cursor stands on the right half of a wide character, its left half lies outside
        // the erased range and must be blanked here.
        break_wide_at(s, s.col);
        for (int c = s.col; c <= s.cols; ++c) s.at(s.row, c) = blank_cell(s);
        s.wrap_pending = false;
        break;
    case 'J':
        if (arg(0, 0) != 2 && s.error.empty()) s.error = "ED " + std::to_string(arg(0, 0));
        // The cursor is not moved, so output meant for the top left needs its own positioning
        // after the erase.
        for (Cell& c : s.cells) c = blank_cell(s);
        break;
    case 'm':
        sgr(s, p);
        break;
    case 'r': {
        // Without parameters the defaults make the region the whole screen again. A region needs
        // at least two rows, otherwise the old margins stay; the cursor goes home in either case.
        const int t = arg(0, 1), b = arg(1, s.rows);
        if (t < b && b <= s.rows) {
            s.top = t;
            s.bottom = b;
        }
        s.row = s.col = 1;
        s.wrap_pending = false;
        break;
    }
    default:
        if (s.error.empty()) s.error = std::string("CSI ") + final;
    }
}

}  // namespace

void Screen::feed(std::string_view bytes) {
    // The loop header does not advance i: each branch moves it past what it has read, and for
    // characters decode_utf8 does so.
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t b = (uint8_t)bytes[i];
        if (b == 0x1B) {
            if (i + 1 < bytes.size() && bytes[i + 1] == 'M') {
                wrap_pending = false;
                // The mirror of line_feed: on the top row of the region its rows move down and a
                // blank one comes in at the top.
                if (row == top) scroll(*this, top, bottom, -1);
                else if (row > 1) --row;
                i += 2;
                continue;
            }
            if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
                if (error.empty()) error = "ESC not followed by [ or M";
                return;
            }
            size_t j = i + 2;
            const bool priv = j < bytes.size() && bytes[j] == '?';
            if (priv) ++j;
            std::vector<int> params;
            // -1 means no digit since the last separator, which keeps an empty parameter list
            // apart from a single 0.
            int cur = -1;
            for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';'); ++j) {
                if (bytes[j] == ';') {
                    params.push_back(cur < 0 ? 0 : cur);
                    cur = -1;
                } else {
                    cur = (cur < 0 ? 0 : cur) * 10 + (bytes[j] - '0');
                    // The cap keeps a long run of digits from overflowing the int.
                    if (cur > 100000) cur = 100000;
                }
            }
            // A parameter left empty counts as 0: "1;;3" gives 1, 0, 3 and "5;" gives 5, 0.
            if (cur >= 0 || (!params.empty())) params.push_back(cur < 0 ? 0 : cur);
            if (j >= bytes.size()) {
                if (error.empty()) error = "a sequence cut off";
                return;
            }
            csi(*this, priv, params, bytes[j]);
            i = j + 1;
            continue;
        }
        if (b == '\r') {
            col = 1;
            wrap_pending = false;
            ++i;
            continue;
        }
        if (b == '\n') {
            line_feed(*this);
            ++i;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            if (error.empty()) error = "control byte " + std::to_string(b);
            ++i;
            continue;
        }
        bool complete = true;
        const uint32_t cp = cp932::decode_utf8(bytes, i, &complete);
        if (!complete) {
            if (error.empty()) error = "UTF-8 cut off";
            return;
        }
        if (cp >= 0x80 && cp < 0xA0) {
            if (error.empty()) error = "C1 control";
            continue;
        }
        print(*this, cp);
    }
}

std::string model_difference(const Screen& t, int shown_rows) {
    if (!t.error.empty()) return "the terminal: " + t.error;
    for (int r = 1; r <= shown_rows; ++r)
        for (int c = 1; c <= scr::COLS; ++c) {
            const scr::Cell& m = scr::cell(r, c);
            const Cell& x = t.at(r, c);
            auto where = [&] { return describe(r, c, m, x); };
            // The colour: every cell's reversal, the foreground where it shows.
            const bool blank = x.cp == ' ' || x.cp == 0x3000 || x.continuation;
            if (x.reverse != ((m.attr & scr::REVERSE) != 0)) return "reversal differs at " + where();
            const int want = sgr_colour(m.attr);
            const bool fg_ok = x.fg == want || (want == 7 && x.fg == -1);
            // The foreground of a blank shows only when the cell is reversed, so otherwise any
            // colour passes there.
            if ((!blank || x.reverse) && !fg_ok) return "colour differs at " + where();
            if (x.bg != -1 && x.bg != 0) return "background at " + where();
            // The character.
            if (m.half == 0) {
                if (x.wide || x.continuation) return "a single-byte cell drawn wide at " + where();
                // Single-byte codes from 0x80 up are checked for width, colour and reversal, but
                // not for the character drawn.
                if (m.ch >= 0x20 && m.ch < 0x7F && x.cp != m.ch) return "character differs at " + where();
                if ((m.ch < 0x20 || m.ch == 0x7F) && x.cp != '?') return "a control code drawn at " + where();
            } else if (m.half == 1 && c < scr::COLS && scr::cell(r, c + 1).half == 2 && scr::cell(r, c + 1).ch == m.ch) {
                const Cell& y = t.at(r, c + 1);
                if (x.continuation) return "a double-byte character not at its column: " + where();
                // Two drawings pass: a wide character with its continuation, or a narrow one
                // followed by a blank.
                if (x.wide ? !y.continuation : y.cp != ' ' || y.wide) return "a double-byte character's right column at " + where();
                const uint32_t cp = cp932::to_unicode(m.ch);
                // Codes that map below 0x80 or into the private use area are not compared, only
                // their columns are.
                if (cp >= 0x80 && !(cp >= 0xE000 && cp <= 0xF8FF) && x.cp != cp) return "character differs at " + where();
                ++c;
            } else if (m.half == 2 && c > 1 && scr::cell(r, c - 1).half == 1 && scr::cell(r, c - 1).ch == m.ch) {
                // checked with its left half
            } else {
                if (x.cp != ' ' || x.wide || x.continuation) return "a lone half not blank at " + where();
            }
        }
    const int cr = scr::cursor_row(), cc = scr::cursor_col() > scr::COLS ? scr::COLS : scr::cursor_col();
    // A cursor below the rows shown must be hidden on the terminal, even if the model has it
    // visible.
    const bool show = scr::cursor_visible() && cr <= shown_rows;
    if (t.cursor_visible != show) return "cursor visibility differs";
    // A pending wrap fails even at the right column, as the next character would land on the
    // following row.
    if (show && (t.row != cr || t.col != cc || t.wrap_pending))
        return "cursor at " + std::to_string(t.row) + "," + std::to_string(t.col) + " not " + std::to_string(cr) + "," +
               std::to_string(cc);
    return "";
}


}  // namespace term
