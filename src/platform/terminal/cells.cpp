// The 80 x 25 cell model behind the text screen service.
#include "platform/terminal/screen.h"

#include <cstdio>
#include <cstring>

#include "platform/backend.h"
#include "platform/text/sjis_bytes.h"

namespace scr {
namespace {

struct Model {
    // Row 0, column 0 and column COLS + 1 are spare; text goes to columns 1 to COLS.
    Cell cells[ROWS + 1][COLS + 2];  // 1-based rows and columns
    int row = 1, col = 1;
    uint8_t cur_attr = WHITE;
    bool visible = true;
    Damage dmg;
    PendingDraw pending = nullptr;
};
Model m;

// What waits is drawn before the model is touched or read.
void settle() {
    if (!m.pending) return;
    const PendingDraw draw = m.pending;
    // Cleared before the call, because draw() may print, and printing settles again: with the
    // pointer still set it would recurse without end.
    m.pending = nullptr;
    // The cursor and attribute may have been set since draw_later without settling, so the draw
    // must not leave its own behind.
    const int row = m.row, col = m.col;
    const uint8_t a = m.cur_attr;
    draw();
    m.row = row;
    m.col = col;
    m.cur_attr = a;
}


void touch(int row) {
    if (row >= 1 && row <= ROWS) m.dmg.row_dirty[row] = true;
}

// Writing over one half of a double-byte character leaves the other half
// as a blank.
void break_pair_at(int row, int col) {
    // Marks no damage itself. The broken cell keeps its double-byte code with half 0, so the
    // set_cell that each caller makes next finds a difference and marks the row.
    Cell& c = m.cells[row][col];
    if (c.half == 1 && col < COLS) {
        Cell& r = m.cells[row][col + 1];
        r = Cell{' ', r.attr, 0};
    } else if (c.half == 2 && col > 1) {
        Cell& l = m.cells[row][col - 1];
        l = Cell{' ', l.attr, 0};
    }
    c.half = 0;
}

void set_cell(int row, int col, uint16_t ch, uint8_t a, uint8_t half) {
    Cell& c = m.cells[row][col];
    // An unchanged cell leaves the row clean, so reprinting the same text causes no row damage.
    if (c.ch == ch && c.attr == a && c.half == half) return;
    c = Cell{ch, a, half};
    touch(row);
}

void record_move(int first, int last, int dir) {
    Damage& d = m.dmg;
    // When the table is full the move is not stored and only the flag tells that the list is
    // incomplete.
    if (d.move_count < (int)(sizeof d.moves / sizeof d.moves[0]))
        d.moves[d.move_count++] = Damage::Move{first, last, dir};
    else
        d.moves_overflowed = true;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

void set_cursor(int row, int col) {
    row = clamp(row, 1, ROWS);
    // COLS + 1 is a valid resting place: the cursor stands there after the last column is filled,
    // and text printed there is dropped.
    col = clamp(col, 1, COLS + 1);
    if (row != m.row || col != m.col) m.dmg.cursor_changed = true;
    m.row = row;
    m.col = col;
}
int cursor_row() { return m.row; }
int cursor_col() { return m.col; }

void put_char(uint16_t c) {
    settle();
    const bool wide = c > 0xFF;
    const int w = wide ? 2 : 1;
    m.dmg.cursor_changed = true;
    // A double-byte character needs both columns: at column 80 of 80, 80 + 2 - 1 = 81 is too far,
    // so it is dropped and the cursor goes to 81.
    if (m.col + w - 1 > COLS) {  // never wraps: the character is dropped
        m.col = COLS + 1;
        return;
    }
    break_pair_at(m.row, m.col);
    if (wide) {
        break_pair_at(m.row, m.col + 1);
        set_cell(m.row, m.col, c, m.cur_attr, 1);
        set_cell(m.row, m.col + 1, c, m.cur_attr, 2);
    } else {
        set_cell(m.row, m.col, c, m.cur_attr, 0);
    }
    m.col += w;
}

// The same as put_char for each character, without the calls: a row of
// text is printed for every received line.
void print(std::string_view text) {
    settle();
    if (text.empty()) return;
    m.dmg.cursor_changed = true;
    const Cell* row = m.cells[m.row];
    const uint8_t a = m.cur_attr;
    int col = m.col;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = (uint8_t)text[i];
        // A lead byte that ends the text has no partner and is stored as a single cell; pairs are
        // not joined across calls.
        if (is_lead_byte(b) && i + 1 < text.size()) {
            if (col + 1 > COLS) {  // never wraps: the rest is dropped
                col = COLS + 1;
                break;
            }
            if (row[col].half != 0) break_pair_at(m.row, col);
            if (row[col + 1].half != 0) break_pair_at(m.row, col + 1);
            // The ++i takes the trail byte as well: 82h and A0h become the one code 82A0h, stored
            // in both cells.
            const uint16_t ch = (uint16_t)(b << 8 | (uint8_t)text[++i]);
            set_cell(m.row, col, ch, a, 1);
            set_cell(m.row, col + 1, ch, a, 2);
            col += 2;
        } else {
            if (col > COLS) {
                col = COLS + 1;
                break;
            }
            if (row[col].half != 0) break_pair_at(m.row, col);
            set_cell(m.row, col, b, a, 0);
            ++col;
        }
    }
    m.col = col;
}

void print_blanks(int n) {
    for (int i = 0; i < n; ++i) put_char(' ');
}

void print_number(long n) {
    char buf[24];
    int len = std::snprintf(buf, sizeof buf, "%ld", n);
    print(std::string_view(buf, (size_t)len));
}

void set_attr(uint8_t a) { m.cur_attr = a; }
uint8_t attr() { return m.cur_attr; }

void clear_to_eol() {
    settle();
    if (m.col > COLS) return;
    // Only the start can split a pair, since the run reaches the last column. The cursor does not
    // move.
    break_pair_at(m.row, m.col);
    for (int c = m.col; c <= COLS; ++c) set_cell(m.row, c, ' ', m.cur_attr, 0);
}

void clear_rect(int row, int col, int rows, int cols) {
    settle();
    for (int r = row; r < row + rows; ++r) {
        if (r < 1 || r > ROWS) continue;
        int c0 = clamp(col, 1, COLS), c1 = clamp(col + cols - 1, 1, COLS);
        if (cols <= 0) continue;
        // A pair may straddle either edge of the rectangle; its half outside becomes a blank that
        // keeps its own attribute.
        break_pair_at(r, c0);
        break_pair_at(r, c1);
        for (int c = c0; c <= c1; ++c) set_cell(r, c, ' ', m.cur_attr, 0);
    }
}

void clear_rows(int first, int last) { clear_rect(first, 1, last - first + 1, COLS); }

void clear_screen_home() {
    // Row 25 is left as it is; the cleared rows take the current attribute.
    clear_rows(1, 24);
    set_cursor(1, 1);
}

void scroll_up(int first, int last) { scroll_up_by(first, last, 1); }

void scroll_up_by(int first, int last, int n) {
    settle();
    first = clamp(first, 1, ROWS);
    last = clamp(last, 1, ROWS);
    if (first >= last || n <= 0) return;
    // For rows 5 to 10, n = 2 copies rows 7-10 onto 5-8, while n = 9 is cut to 6 and copies
    // nothing. The bottom n rows keep their old cells until the caller writes them.
    if (n > last - first) n = last - first + 1;
    if (n <= last - first)
        std::memmove(&m.cells[first], &m.cells[first + n], sizeof(m.cells[0]) * (size_t)(last - first + 1 - n));
    // One record for each line scrolled, so a scroll by n takes n places in the move table.
    for (int i = 0; i < n; ++i) record_move(first, last, +1);
}

void scroll_down(int first, int last) {
    settle();
    first = clamp(first, 1, ROWS);
    last = clamp(last, 1, ROWS);
    if (first >= last) return;
    // The ranges overlap, hence memmove. Row first keeps its old cells as well as passing them
    // down.
    std::memmove(&m.cells[first + 1], &m.cells[first], sizeof(m.cells[0]) * (size_t)(last - first));
    record_move(first, last, -1);
}

void save_row(int row, SavedRow& out) {
    settle();
    row = clamp(row, 1, ROWS);
    std::memcpy(out.cells, &m.cells[row][1], sizeof out.cells);
}

void restore_row(int row, const SavedRow& in) {
    settle();
    row = clamp(row, 1, ROWS);
    // Putting back an identical row causes no damage.
    if (std::memcmp(&m.cells[row][1], in.cells, sizeof in.cells) == 0) return;
    std::memcpy(&m.cells[row][1], in.cells, sizeof in.cells);
    touch(row);
}

void cursor_show() {
    if (!m.visible) m.dmg.cursor_changed = true;
    m.visible = true;
}
void cursor_hide() {
    if (m.visible) m.dmg.cursor_changed = true;
    m.visible = false;
}
bool cursor_visible() { return m.visible; }

void bell() { backend::ring_bell(); }

void console_control(std::string_view seq) {
    // Only a string that is exactly one of these sequences is obeyed; anything else, even one with
    // text around it, is printed as cells.
    if (seq == "\x1b[0v") cursor_show();
    else if (seq == "\x1b[1v") cursor_hide();
    else if (seq == "\x1b[2J") {
        uint8_t a = m.cur_attr;
        // This clear covers all rows in WHITE, whatever attribute is current, which is then put
        // back.
        m.cur_attr = WHITE;
        clear_rows(1, ROWS);
        m.cur_attr = a;
        set_cursor(1, 1);
    } else {
        print(seq);
    }
}

const Cell& cell(int row, int col) {
    settle();
    // The reference points into the model, so later writes show through it.
    return m.cells[clamp(row, 1, ROWS)][clamp(col, 1, COLS)];
}

// There is one slot: a second call before the next settle replaces the first draw, which then
// never runs.
void draw_later(PendingDraw draw) { m.pending = draw; }

void reset() {
    // Dropped without being drawn, so that it cannot write into the emptied model later.
    m.pending = nullptr;
    for (auto& row : m.cells)
        for (auto& c : row) c = Cell{};
    m.row = m.col = 1;
    m.cur_attr = WHITE;
    m.visible = true;
    std::memset(&m.dmg, 0, sizeof m.dmg);
    // The cells were emptied without set_cell, so every row is marked here.
    for (int r = 1; r <= ROWS; ++r) m.dmg.row_dirty[r] = true;
    m.dmg.cursor_changed = true;
}

void flush() {
    settle();
    backend::present();
}

Damage& damage() {
    // The waiting draw adds damage of its own, so it must run before the marks are handed out.
    settle();
    return m.dmg;
}
void clear_damage() { std::memset(&m.dmg, 0, sizeof m.dmg); }

}  // namespace scr
