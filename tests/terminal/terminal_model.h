// A small model of the terminal the renderer writes to: the screen of
// cells, the cursor with its pending wrap, the scroll region and the
// colours, driven by the control functions the renderer uses. Anything else
// (another control byte, an unknown sequence, a wide character in the last
// column) is noted as an error, as a terminal would show it wrongly.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace term {

struct Cell {
    uint32_t cp = ' ';
    bool wide = false;          // the left column of a two-column character
    bool continuation = false;  // its right column
    int fg = -1, bg = -1;       // SGR colour digits, -1 the default
    bool reverse = false;
};

struct Screen {
    int rows = 25, cols = 80;
    bool ambiguous_wide = false;  // characters of ambiguous width take two columns
    bool box_wide = false;        // so do the box-drawing characters
    std::vector<Cell> cells;
    int row = 1, col = 1;
    bool wrap_pending = false;
    int top = 1, bottom = 25;
    int fg = -1, bg = -1;
    bool reverse = false;
    bool cursor_visible = true;
    std::string error;  // the first thing the model did not understand

    Screen(int rows, int cols, bool ambiguous_wide, bool box_wide);
    Cell& at(int r, int c) { return cells[(size_t)((r - 1) * cols + (c - 1))]; }
    const Cell& at(int r, int c) const { return cells[(size_t)((r - 1) * cols + (c - 1))]; }
    void feed(std::string_view bytes);
    // Columns the character takes, 0 for one that is not printable.
    int width(uint32_t cp) const;
};

// Empty when the terminal shows the cell model (platform/terminal/screen.h) on its
// first shown_rows rows: every character at its columns (a double-byte one
// drawn two columns wide, or one wide and a blank), the colour and reversal
// of every cell where they show, the cursor where the model has it.
// Otherwise what differs first.
std::string model_difference(const Screen& t, int shown_rows);

}  // namespace term
