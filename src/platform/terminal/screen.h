// Text screen service: an 80 x 25 cell model with a cursor and a current
// attribute. Both backends share the model (cells.cpp); the posix backend
// presents it on a terminal, the sim backend lets tests read it.
#pragma once
#include <cstdint>
#include <string_view>

namespace scr {

constexpr int ROWS = 25;
constexpr int COLS = 80;

// Attribute byte: low 3 bits the colour in the machine's numbering
// (0 black, 1 blue, 2 red, 3 magenta, 4 green, 5 cyan, 6 yellow, 7 white),
// bit 3 reversed.
constexpr uint8_t REVERSE = 0x08;
constexpr uint8_t WHITE = 7;

// One character cell. A double-byte character covers two cells: the left one
// holds the code with half 1, the right one the same code with half 2.
struct Cell {
    uint16_t ch = ' ';
    uint8_t attr = WHITE;
    uint8_t half = 0;
};
static_assert(sizeof(Cell) == 4, "a saved row is 320 bytes");

struct SavedRow {
    Cell cells[COLS];
};

// Cursor, 1-based. Positions outside the screen are clamped.
void set_cursor(int row, int col);
int cursor_row();
int cursor_col();

// Prints at the cursor in the current attribute and moves the cursor right by
// one column per single-byte and two per double-byte character. Output never
// wraps: what would pass column 80 is dropped.
void put_char(uint16_t c);
void print(std::string_view text);
void print_blanks(int n);
void print_number(long n);

void set_attr(uint8_t a);
uint8_t attr();

void clear_to_eol();
void clear_rect(int row, int col, int rows, int cols);
void clear_rows(int first, int last);
void clear_screen_home();  // rows 1 to 24, cursor to (1, 1)

// Band moves: rows first..last move up (down) by one; the vacated row keeps
// its old content.
void scroll_up(int first, int last);
void scroll_down(int first, int last);
// n moves up at once; the n vacated rows keep their old content.
void scroll_up_by(int first, int last, int n);

// Drawing that waits: draw() is called once, before the model is next
// touched or read by anyone (a frame included), with the cursor and the
// attribute put back afterwards. Registering again replaces it.
using PendingDraw = void (*)();
void draw_later(PendingDraw draw);

void save_row(int row, SavedRow& out);
void restore_row(int row, const SavedRow& in);

void cursor_show();
void cursor_hide();
bool cursor_visible();

void bell();

// Console control sequences understood on the text screen (ESC "[0v",
// ESC "[1v", ESC "[2J"); other text goes through print.
void console_control(std::string_view seq);

// Read access for the backends and tests.
const Cell& cell(int row, int col);

// Resets the model to a blank screen, default attribute, cursor at (1, 1),
// cursor visible. Used at start-up and by tests.
void reset();

// Hands the model to the backend's output (posix: sends what changed).
void flush();

// Count of changes since the last flush: rows whose cells changed, and band
// moves. The posix renderer reads these; nothing else does.
struct Damage {
    bool row_dirty[ROWS + 1];
    // pending band scrolls recorded in order (first, last, +1 up / -1 down)
    struct Move { int first, last, dir; };
    Move moves[64];
    int move_count;
    bool moves_overflowed;
    bool cursor_changed;
};
Damage& damage();
void clear_damage();

}  // namespace scr
