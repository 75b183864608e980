// What a terminal pane shows, cell by cell, as read back from
// "tmux capture-pane -e": the text of each cell and its colour and
// reverse/bold attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Colours as the SGR colour digits number them; kDefault is the
// terminal's own foreground (what the program's white comes out as).
enum Colour : int {
    kDefault = -1,
    kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kMagenta = 5, kCyan = 6, kWhite = 7,
};

struct Cell {
    std::string text = " ";  // UTF-8; empty in the right half of a wide character
    int fg = kDefault;
    int bg = kDefault;
    bool bold = false;
    bool reverse = false;
    bool continuation() const { return text.empty(); }
    // Plain white text as the program writes it: default or white, not reversed.
    bool plain() const { return !reverse && (fg == kDefault || fg == kWhite); }
};

class ScreenGrid {
public:
    ScreenGrid(int rows = 25, int cols = 80);

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Rows and columns count from 1; outside the grid a blank cell.
    const Cell& at(int row, int col) const;
    Cell& at(int row, int col);

    // The text of columns [col, col + width) of a row; the right halves of
    // wide characters add nothing.
    std::string slice(int row, int col, int width) const;
    // The text at (row, col) as wide as expected, to compare with it.
    std::string text_at(int row, int col, std::string_view expected) const;
    std::string row_text(int row) const;  // trailing blanks removed
    // Number of rows whose text contains needle.
    int rows_containing(std::string_view needle) const;
    // First row containing needle, 0 when none does.
    int find_row(std::string_view needle) const;

    // Every row with its number, and below each row that carries
    // attributes a line marking them: R reversed, a colour's letter
    // (r g y b m c w k), upper case when reversed.
    std::string dump() const;

private:
    int rows_, cols_;
    std::vector<Cell> cells_;
    Cell outside_;
};

// Parses the output of "capture-pane -p -e" (SGR escapes, one line per row),
// taking the widths of characters from the locale tmux runs in.
ScreenGrid parse_capture(std::string_view captured, int rows = 25, int cols = 80,
                         const std::string& locale = "C.UTF-8");

// Columns a UTF-8 text takes in the terminal (the C library's widths, as
// tmux uses them).
int display_width(std::string_view utf8);

}  // namespace e2e
