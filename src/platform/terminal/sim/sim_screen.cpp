// Reading the sim backend's screen: the cells of a row as Shift-JIS or as
// UTF-8 (the machine's box characters drawn), and the screens shown at
// pauses.
#include <cstdio>

#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/terminal/screen.h"
#include "platform/text/cp932.h"

namespace sim {

uint16_t char_at(int row, int col) { return scr::cell(row, col).ch; }
uint8_t attr_at(int row, int col) { return scr::cell(row, col).attr; }

// Both halves of a double-byte character hold the same code, so the right one is skipped and the
// left gives both bytes, high byte first. With whole pairs a row comes to 80 bytes.
std::string row_sjis(int row) {
    std::string out;
    for (int c = 1; c <= scr::COLS; ++c) {
        const scr::Cell& cell = scr::cell(row, c);
        if (cell.half == 2) continue;
        if (cell.ch > 0xFF) {
            out += (char)(cell.ch >> 8);
            out += (char)(cell.ch & 0xFF);
        } else {
            out += (char)cell.ch;
        }
    }
    return out;
}

// Columns are 1-based and last is included; last is cut at column 80, but first is used as given.
std::string text_at(int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last && c <= scr::COLS; ++c) {
        const scr::Cell& cell = scr::cell(row, c);
        // A range that begins on the right half of a character leaves that character out.
        if (cell.half == 2) continue;
        uint16_t ch = cell.ch;
        // These codes are drawn before the cp932 conversion can see them; each continue goes on to
        // the next column of the loop.
        switch (ch) {
            case 0x95: out += "─"; continue;
            case 0x96: out += "│"; continue;
            case 0x98: out += "┌"; continue;
            case 0x99: out += "┐"; continue;
            case 0x9A: out += "└"; continue;
            case 0x9B: out += "┘"; continue;
            case 0x80: out += "·"; continue;
            default: break;
        }
        // A control code such as a line feed would break up the row's text, so it is shown as a
        // visible mark.
        if (ch < 0x20) {
            out += '?';
            continue;
        }
        // A double-byte cell is one character, as the terminal draws it: "〓"
        // when it has no form.
        if (ch > 0xFF && cp932::to_unicode(ch) == 0) {
            out += "〓";
            continue;
        }
        std::string bytes = ch > 0xFF ? std::string{(char)(ch >> 8), (char)(ch & 0xFF)} : std::string(1, (char)ch);
        out += cp932::to_utf8(bytes);
    }
    return out;
}

std::string row_utf8(int row) { return text_at(row, 1, scr::COLS); }

// Each row is framed by bars after its two-wide number, as in " 1|...|", so trailing blanks can be
// seen.
std::string dump() {
    std::string out;
    for (int r = 1; r <= scr::ROWS; ++r) {
        char num[8];
        std::snprintf(num, sizeof num, "%2d|", r);
        out += num;
        out += row_utf8(r);
        out += "|\n";
    }
    return out;
}

const std::vector<std::string>& screens_at_pauses() { return st.pause_screens; }

// The text must lie within a single shot; with no shots the answer is false even for an empty
// text.
bool paused_showing(std::string_view utf8) {
    for (const auto& shot : st.pause_screens)
        if (shot.find(utf8) != std::string::npos) return true;
    return false;
}

}  // namespace sim
