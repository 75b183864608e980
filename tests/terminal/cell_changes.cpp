#include "terminal/cell_changes.h"

#include <string>

namespace term {
namespace {

// Codes worth drawing: ASCII, half-width katakana, the label dot, the
// single-byte line graphics, full-width and ambiguous double-byte characters
// (symbols, Greek, Cyrillic, box drawing), the full-width blank, codes
// without a Unicode form and of the private area, control codes.
const uint16_t CODES[] = {'A', 'z', ' ', '~', 0xB1, 0xDF, 0x80, 0x95, 0x96, 0x98, 0x9B, 0x93FA, 0x82A0,
                          0x819C, 0x81A6, 0x839F, 0x8440, 0x849F, 0x84AA, 0x8140, 0x81AD, 0xF040, 0x07,
                          0x1B, 0x0A, 0x7F, 0xFD, 0x8160, 0x8794};

}  // namespace

bool CellChanges::apply() {
    const uint8_t op = next();
    const int row = next() % 25 + 1;
    const int col = next() % 80 + 1;
    switch (op % 12) {
    case 0: {  // text of any bytes
        scr::set_cursor(row, col);
        scr::set_attr(next() & 0x0F);
        std::string text;
        for (int k = next() % 24; k > 0; --k) text += (char)next();
        scr::print(text);
        break;
    }
    case 1:
    case 2: {  // characters worth drawing
        scr::set_cursor(row, col);
        scr::set_attr(next() & 0x0F);
        for (int k = next() % 12 + 1; k > 0; --k) scr::put_char(CODES[next() % (sizeof CODES / sizeof *CODES)]);
        break;
    }
    case 3:
        scr::scroll_up(row, row + next() % (26 - row));
        break;
    case 4:
        scr::scroll_down(row, row + next() % (26 - row));
        break;
    case 5:
        scr::set_cursor(row, col);
        scr::set_attr(next() & 0x0F);
        scr::clear_to_eol();
        break;
    case 6:
        scr::set_attr(next() & 0x0F);
        scr::clear_rect(row, col, next() % 25 + 1, next() % 80 + 1);
        break;
    case 7:
        scr::clear_rows(row, row + next() % (26 - row));
        break;
    case 8:
        if (next() & 1) scr::save_row(row, saved);
        else scr::restore_row(row, saved);
        break;
    case 9:
        scr::set_cursor(row, col);
        if (next() & 1) scr::cursor_show();
        else scr::cursor_hide();
        break;
    case 10:
        if (next() % 8 != 0) return false;
        scr::clear_screen_home();
        break;
    default:
        return false;
    }
    return true;
}

}  // namespace term
