// The renderer: the cell model by difference with a copy of what the
// terminal shows. Band moves become scroll-region scrolls, so a new line at
// the bottom of the conversation costs one row of output.
//
// Every cell takes exactly the columns the model gives it (one for a
// single-byte code, two for a double-byte one), whatever width the terminal
// gives characters of East Asian ambiguous width: a double-byte character
// the terminal draws one column wide is followed by a blank, and single-byte
// line graphics fall back to ASCII where the terminal would draw them two
// columns wide. When the width is not known, a double-byte character is
// drawn over two blanks and the cursor placed afresh after it, and
// single-byte line graphics take their ASCII fallback.
//
// The screen is a dark one whatever the terminal's theme: every cell gets
// an explicit foreground and a black background (reversed cells swap
// them), so that the colours read the same on a light background. With
// HARUMO_COLOURS=terminal the terminal's own default colours stand for
// white and the background instead.
#include "platform/terminal/posix/render.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text/cp932.h"
#include "platform/terminal/screen.h"

namespace px {
namespace {

constexpr int R = scr::ROWS;
constexpr int C = scr::COLS;
constexpr scr::Cell BLANK{' ', scr::WHITE, 0};

bool terminal_colours_wanted() {
    const char* c = std::getenv("HARUMO_COLOURS");
    return c && std::strcmp(c, "terminal") == 0;
}

}  // namespace

bool synchronized_updates_wanted() {
    const char* v = std::getenv("HARUMO_SYNC");  // "0" (or empty) is off, as for the other switches
    return v && *v && std::strcmp(v, "0") != 0;
}

namespace {

struct Renderer {
    RenderTarget target;
    scr::Cell shadow[R + 1][C + 2];
    bool valid = false;   // shadow matches the terminal
    int row = 0, col = 0; // terminal cursor; 0 = not known
    int attr = -1;        // attribute the SGR state shows; -1 = not known
    int cursor_shown = -1;
    // the scroll region the terminal has (0, 0: the whole screen); it stays
    // set between frames, as nothing but a band scroll moves rows
    int region_top = 0, region_bottom = 0;
    // Frames are wrapped in a synchronized update (mode 2026) only when the
    // user asks for it with HARUMO_SYNC: it costs 16 bytes a frame, and
    // terminals without it gain nothing.
    bool sync = false;
    // Explicit colours (the default) or the terminal's defaults.
    bool explicit_colours = true;
    void reset(const RenderTarget& t) {
        target = t;
        sync = synchronized_updates_wanted();
        explicit_colours = !terminal_colours_wanted();
        valid = false;
        row = col = 0;
        attr = -1;
        cursor_shown = -1;
        region_top = region_bottom = 0;
    }
};
Renderer rs;

bool same(const scr::Cell& a, const scr::Cell& b) { return a.ch == b.ch && a.attr == b.attr && a.half == b.half; }

int shown_rows() { return rs.target.rows < R ? rs.target.rows : R; }

void put_num(std::string& out, int n) {
    char buf[12];
    int len = 0;
    char tmp[12];
    do {
        tmp[len++] = (char)('0' + n % 10);
        n /= 10;
    } while (n > 0);
    for (int i = 0; i < len; ++i) buf[i] = tmp[len - 1 - i];
    out.append(buf, (size_t)len);
}

void move_to(std::string& out, int r, int c) {
    if (rs.row == r && rs.col == c) return;
    if (rs.row == r) {
        out += "\x1b[";
        put_num(out, c);
        out += 'G';
    } else {
        out += "\x1b[";
        put_num(out, r);
        if (c != 1) {
            out += ';';
            put_num(out, c);
        }
        out += 'H';
    }
    rs.row = r;
    rs.col = c;
}

// The machine's colour numbers as SGR colour digits (30 + digit).
constexpr char SGR_COLOUR[8] = {'0', '4', '1', '5', '2', '6', '3', '7'};

// Explicit colours: the foreground always, the black background always,
// reverse video on top; a change sends only what differs.
void set_explicit_sgr(std::string& out, uint8_t a) {
    const int colour = a & 7;
    const bool reverse = (a & scr::REVERSE) != 0;
    if (rs.attr < 0) {
        out += "\x1b[0;3";
        out += SGR_COLOUR[colour];
        out += ";40";
        if (reverse) out += ";7";
        out += 'm';
        rs.attr = a;
        return;
    }
    const bool was_reverse = (rs.attr & scr::REVERSE) != 0;
    out += "\x1b[";
    bool first = true;
    if ((rs.attr & 7) != colour) {
        out += '3';
        out += SGR_COLOUR[colour];
        first = false;
    }
    if (reverse != was_reverse) {
        if (!first) out += ';';
        out += reverse ? "7" : "27";
    }
    out += 'm';
    rs.attr = a;
}

// The terminal's own colours (HARUMO_COLOURS=terminal): white and the
// background are its defaults, which may be a light theme. Colours come
// from the 256-colour cube, which themes leave as it is: text in a colour
// takes the dark form of it, and a reversed colour is the colour behind
// black text (white text for the dark blue, red and magenta), so that every
// pair reads at 4.5:1 or more on a white background as on a black one's
// reversed items. Reversed white is the terminal's own reverse video.
// By machine colour number (0 black, 1 blue, 2 red, 3 magenta, 4 green,
// 5 cyan, 6 yellow, 7 white).
constexpr int TEXT_FORM[8] = {16, 19, 124, 127, 28, 23, 94, 0};
constexpr int REVERSED_FORM[8] = {16, 19, 124, 127, 40, 44, 184, 0};
constexpr int REVERSED_TEXT[8] = {231, 231, 231, 231, 16, 16, 16, 0};

void set_terminal_sgr(std::string& out, uint8_t a) {
    const int colour = a & 7;
    const bool reverse = (a & scr::REVERSE) != 0;
    char buf[40];
    // From text on the terminal's background to other such text only the
    // foreground changes.
    const bool plain_before = rs.attr >= 0 && !(rs.attr & scr::REVERSE);
    if (reverse) {
        if (colour == scr::WHITE) std::snprintf(buf, sizeof buf, "\x1b[0;7m");
        else std::snprintf(buf, sizeof buf, "\x1b[0;38;5;%d;48;5;%dm", REVERSED_TEXT[colour], REVERSED_FORM[colour]);
    } else if (colour == scr::WHITE) {
        std::snprintf(buf, sizeof buf, plain_before ? "\x1b[39m" : "\x1b[0m");
    } else {
        std::snprintf(buf, sizeof buf, plain_before ? "\x1b[38;5;%dm" : "\x1b[0;38;5;%dm", TEXT_FORM[colour]);
    }
    out += buf;
    rs.attr = a;
}

void set_sgr(std::string& out, uint8_t a) {
    a &= 0x0F;
    if (rs.attr == a) return;
    if (rs.explicit_colours) set_explicit_sgr(out, a);
    else set_terminal_sgr(out, a);
}

void advance(int n) {
    if (rs.col == 0) return;
    rs.col += n;
    if (rs.col > rs.target.cols || rs.col > C) rs.col = 0;  // at the right edge: not trusted
}

bool is_wide(uint32_t cp) {
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}
bool is_box(uint32_t cp) { return cp >= 0x2500 && cp <= 0x257F; }

constexpr uint32_t WIDE_REPLACEMENT = 0x3013;  // 〓
constexpr uint32_t LABEL_DOT = 0x00B7;         // the empty-label glyph, drawn dim

// Single-byte line graphics of the machine and their ASCII fallbacks.
struct Graphic {
    uint8_t code;
    uint32_t cp;
    char ascii;
};
constexpr Graphic GRAPHICS[] = {
    {0x95, 0x2500, '-'}, {0x96, 0x2502, '|'}, {0x98, 0x250C, '+'},
    {0x99, 0x2510, '+'}, {0x9A, 0x2514, '+'}, {0x9B, 0x2518, '+'},
};

const Graphic* graphic(uint8_t b) {
    for (const Graphic& g : GRAPHICS)
        if (g.code == b) return &g;
    return nullptr;
}

// Code point shown for a single-byte code, 0 for the replacement "?".
uint32_t single_cp(uint16_t code) {
    if (code > 0xFF) return 0;
    uint8_t b = (uint8_t)code;
    if (b >= 0x20 && b < 0x7F) return b;
    if (const Graphic* g = graphic(b)) return g->cp;
    if (b >= 0xA1 && b <= 0xDF) return cp932::to_unicode(b);
    return 0;
}

uint32_t double_cp(uint16_t code) {
    uint32_t cp = cp932::to_unicode(code);
    if (cp == 0 || (cp >= 0xE000 && cp <= 0xF8FF) || cp < 0x20) return WIDE_REPLACEMENT;
    return cp;
}

void emit_single(std::string& out, uint16_t code) {
    uint8_t b = code > 0xFF ? 0 : (uint8_t)code;
    Width box = rs.target.box;
    // A one-column cell cannot hold a character that may be drawn two
    // columns wide (the terminal would clear it when the next cell is
    // written): unless the terminal is known to draw it narrow, the ASCII
    // fallback goes out.
    if (b == 0x80) {
        out += "\x1b[2m";
        if (rs.target.ambiguous != Width::narrow) out += '.';
        else cp932::append_utf8(out, LABEL_DOT);
        out += "\x1b[22m";
        advance(1);
        return;
    }
    if (const Graphic* g = graphic(b)) {
        if (box != Width::narrow) out += g->ascii;
        else cp932::append_utf8(out, g->cp);
        advance(1);
        return;
    }
    uint32_t cp = single_cp(code);
    if (cp == 0) out += '?';
    else cp932::append_utf8(out, cp);
    advance(1);
}

void emit_double(std::string& out, int c, uint16_t code) {
    uint32_t cp = double_cp(code);
    if (is_wide(cp)) {
        cp932::append_utf8(out, cp);
        advance(2);
        return;
    }
    Width w = is_box(cp) ? rs.target.box : rs.target.ambiguous;
    if (w == Width::wide) {
        cp932::append_utf8(out, cp);
        advance(2);
    } else if (w == Width::narrow) {
        cp932::append_utf8(out, cp);
        out += ' ';
        advance(2);
    } else {
        // Two blanks first, then the character over the first: right both
        // when it is drawn one column wide and when it is drawn two.
        out += "  \x1b[";
        put_num(out, c);
        out += 'G';
        cp932::append_utf8(out, cp);
        rs.col = 0;
    }
}

// Sends the cell at column c (a double-byte pair from its left half) and
// returns the columns it took.
int emit_at(std::string& out, int r, int c, const scr::Cell* cur) {
    const scr::Cell& x = cur[c];
    move_to(out, r, c);
    // A blank (and the full-width blank) shows no foreground: whatever
    // colour is set draws it, as long as neither it nor the colour set is
    // reversed, so no colour change is sent for it.
    const bool pair = x.half == 1 && c < C && cur[c + 1].half == 2 && cur[c + 1].ch == x.ch;
    const bool blank = (x.ch == ' ' && x.half == 0) || (x.ch == 0x8140 && pair);
    if (!blank || (x.attr & scr::REVERSE) || rs.attr < 0 || (rs.attr & scr::REVERSE)) set_sgr(out, x.attr);
    if (pair) {
        emit_double(out, c, x.ch);
        return 2;
    }
    if (x.half != 0) {  // a half without its partner
        out += ' ';
        advance(1);
        return 1;
    }
    emit_single(out, x.ch);
    return 1;
}

bool is_blank(const scr::Cell& x) { return same(x, BLANK); }

void diff_row(std::string& out, int r) {
    scr::Cell cur[C + 2];
    cur[0] = cur[C + 1] = BLANK;
    for (int c = 1; c <= C; ++c) cur[c] = scr::cell(r, c);
    scr::Cell* sh = rs.shadow[r];
    bool ch[C + 2] = {};
    bool any = false;
    for (int c = 1; c <= C; ++c)
        if (!same(cur[c], sh[c])) ch[c] = any = true;
    if (!any) return;

    // A double-byte character goes out whole, and writing over half of one
    // the terminal shows rewrites its other half too. Short gaps are
    // rewritten rather than jumped over.
    for (bool grew = true; grew;) {
        grew = false;
        for (int c = 1; c <= C; ++c) {
            if (!ch[c]) continue;
            if (c > 1 && !ch[c - 1] && (cur[c].half == 2 || sh[c].half == 2)) ch[c - 1] = grew = true;
            if (c < C && !ch[c + 1] && (cur[c].half == 1 || sh[c].half == 1)) ch[c + 1] = grew = true;
        }
        int last = 0;
        for (int c = 1; c <= C; ++c) {
            if (!ch[c]) continue;
            if (last && c - last > 1 && c - last <= 4)
                for (int k = last + 1; k < c; ++k) ch[k] = grew = true;
            last = c;
        }
    }

    // Blanks to the end of the row: one erase instead of blanks.
    int tail = C + 1;
    while (tail > 1 && is_blank(cur[tail - 1])) --tail;
    int el_from = 0;
    int tail_changes = 0;
    for (int c = tail; c <= C; ++c) tail_changes += ch[c];
    if (tail_changes >= 4)
        for (int c = tail; c <= C; ++c)
            if (ch[c]) {
                el_from = c;
                break;
            }

    for (int c = 1; c <= C;) {
        if (!ch[c]) {
            ++c;
            continue;
        }
        if (el_from && c >= el_from) {
            move_to(out, r, c);
            set_sgr(out, scr::WHITE);
            out += "\x1b[K";
            for (int k = c; k <= C; ++k) sh[k] = BLANK;
            break;
        }
        int n = emit_at(out, r, c, cur);
        for (int k = c; k < c + n; ++k) sh[k] = cur[k];
        c += n;
    }
}

void shift_shadow(int first, int last, int dir, int k) {
    for (int step = 0; step < k; ++step) {
        if (dir > 0) {
            std::memmove(&rs.shadow[first], &rs.shadow[first + 1], sizeof rs.shadow[0] * (size_t)(last - first));
            for (int c = 0; c <= C + 1; ++c) rs.shadow[last][c] = BLANK;
        } else {
            std::memmove(&rs.shadow[first + 1], &rs.shadow[first], sizeof rs.shadow[0] * (size_t)(last - first));
            for (int c = 0; c <= C + 1; ++c) rs.shadow[first][c] = BLANK;
        }
    }
}

void apply_moves(std::string& out) {
    const scr::Damage& d = scr::damage();
    if (d.moves_overflowed) return;  // the plain difference repaints what moved
    const int vis = shown_rows();
    for (int i = 0; i < d.move_count;) {
        const scr::Damage::Move mv = d.moves[i];
        int n = 1;
        while (i + n < d.move_count && d.moves[i + n].first == mv.first && d.moves[i + n].last == mv.last &&
               d.moves[i + n].dir == mv.dir)
            ++n;
        i += n;
        int first = mv.first, last = mv.last < vis ? mv.last : vis;
        if (first < 1 || last - first < 1) continue;
        int k = n < last - first + 1 ? n : last - first + 1;
        // The rows that come in are blank in the background set: the
        // default one unless reversed.
        if (rs.attr < 0 || (rs.attr & scr::REVERSE)) set_sgr(out, scr::WHITE);
        if (rs.region_top != first || rs.region_bottom != last) {
            out += "\x1b[";
            put_num(out, first);
            out += ';';
            put_num(out, last);
            out += 'r';
            rs.region_top = first;
            rs.region_bottom = last;
            rs.row = rs.col = 0;  // the terminal homes the cursor
        }
        if (mv.dir > 0) {
            move_to(out, last, 1);
            out.append((size_t)k, '\n');
        } else {
            move_to(out, first, 1);
            for (int j = 0; j < k; ++j) out += "\x1bM";
        }
        shift_shadow(first, last, mv.dir, k);
    }
}

}  // namespace

void render_reset(const RenderTarget& target) { rs.reset(target); }

void render_frame(std::string& out) {
    std::string body;
    if (!rs.valid) {
        // The clear paints the background set, so it comes first.
        rs.attr = -1;
        set_sgr(body, scr::WHITE);
        body += "\x1b[r\x1b[H\x1b[2J";
        rs.region_top = rs.region_bottom = 0;
        for (auto& row : rs.shadow)
            for (auto& c : row) c = BLANK;
        rs.row = rs.col = 1;
        rs.valid = true;
    } else {
        apply_moves(body);
    }
    for (int r = 1; r <= shown_rows(); ++r) diff_row(body, r);

    const int cr = scr::cursor_row();
    const int cc = scr::cursor_col() > C ? C : scr::cursor_col();
    const bool show = scr::cursor_visible() && cr <= shown_rows();
    scr::clear_damage();
    if (body.empty()) {
        if (!show && rs.cursor_shown == 0) return;
        if (show && rs.cursor_shown == 1 && rs.row == cr && rs.col == cc) return;
    }
    const bool sync = rs.sync;
    if (sync) out += "\x1b[?2026h";
    // Inside the synchronized update the terminal shows the frame whole: the
    // cursor is hidden for it only when it is not to be shown afterwards.
    if (!body.empty() && !show && rs.cursor_shown != 0) {
        out += "\x1b[?25l";
        rs.cursor_shown = 0;
    }
    out += body;
    if (show) {
        move_to(out, cr, cc);
        if (rs.cursor_shown != 1) out += "\x1b[?25h";
        rs.cursor_shown = 1;
    } else if (rs.cursor_shown != 0) {
        out += "\x1b[?25l";
        rs.cursor_shown = 0;
    }
    if (sync) out += "\x1b[?2026l";
}

}  // namespace px
