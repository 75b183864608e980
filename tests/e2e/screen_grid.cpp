/*
 * Turns captured terminal text, with its escape sequences, into a grid of cells that tests can
 * search and print. parse_capture() walks the bytes once, keeping a position and a pen; SGR
 * sequences change the pen, and each printed character is stored with the pen's state at that
 * moment. The search methods then read the cells back as text, row by row. Parsing and
 * display_width() measure characters by the same rules, so columns counted for an expected string
 * match those in a grid parsed with the default locale.
 */
#include "e2e/screen_grid.h"

#include <locale.h>
#include <wchar.h>

#include <cstdint>

#include "platform/text/utf8.h"

namespace e2e {
namespace {

// wcwidth in a UTF-8 locale for the calling thread, whatever the test
// program's own locale is.
class Utf8Widths {
public:
    // The locale changes for the calling thread alone, and while the object lives. When
    // newlocale() fails nothing is switched, and width() goes by the locale already in force.
    explicit Utf8Widths(const char* locale = "C.UTF-8")
        : loc_(newlocale(LC_CTYPE_MASK, locale, static_cast<locale_t>(nullptr))) {
        if (loc_) saved_ = uselocale(loc_);
    }
    ~Utf8Widths() {
        if (loc_) {
            // The thread has to leave loc_ before it is freed: a locale still in use must not be
            // passed to freelocale().
            uselocale(saved_);
            freelocale(loc_);
        }
    }
    Utf8Widths(const Utf8Widths&) = delete;
    Utf8Widths& operator=(const Utf8Widths&) = delete;
    int width(char32_t cp) const {
        // Control characters take no column and printable ASCII takes one, without asking the
        // locale. Further on, a character that wcwidth() calls unprintable (-1) counts as one
        // column.
        if (cp < 0x20 || cp == 0x7F) return 0;
        if (cp < 0x7F) return 1;
        int w = wcwidth(static_cast<wchar_t>(cp));
        return w < 0 ? 1 : w;
    }

private:
    locale_t loc_;
    locale_t saved_ = LC_GLOBAL_LOCALE;
};

// The next UTF-8 character of s from i, read as the program reads it; i
// moves past it. Bad bytes come out as U+FFFD.
char32_t next_char(std::string_view s, size_t& i, std::string& bytes) {
    size_t used = 1;
    uint32_t cp = 0;
    if (utf8::step(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, &used, &cp) != utf8::Step::whole) {
        bytes = "\xEF\xBF\xBD";
        i += used;
        return 0xFFFD;
    }
    bytes.assign(s.substr(i, used));
    i += used;
    return cp;
}

struct Pen {
    int fg = kDefault, bg = kDefault;
    bool bold = false, reverse = false;
};

// One SGR sequence's parameters (";" separated, ":" sub-parameters kept
// with their parameter) applied to the pen.
void apply_sgr(std::string_view params, Pen& pen) {
    // "1;38:5:12" becomes {1} and {38, 5, 12}. A -1 means that no digit has been read, so an empty
    // sequence gives {-1}, which is taken as 0 below and resets the pen.
    std::vector<std::vector<int>> ps;
    std::vector<int> cur{-1};
    for (char c : params) {
        if (c >= '0' && c <= '9') {
            cur.back() = (cur.back() < 0 ? 0 : cur.back() * 10) + (c - '0');
        } else if (c == ':') {
            cur.push_back(-1);
        } else if (c == ';') {
            ps.push_back(cur);
            cur = {-1};
        }
    }
    ps.push_back(cur);
    for (size_t k = 0; k < ps.size(); ++k) {
        int p = ps[k][0] < 0 ? 0 : ps[k][0];
        if (p == 0) {
            pen = Pen{};
        } else if (p == 1) {
            pen.bold = true;
        } else if (p == 22) {
            pen.bold = false;
        } else if (p == 7) {
            pen.reverse = true;
        } else if (p == 27) {
            pen.reverse = false;
        } else if (p >= 30 && p <= 37) {
            pen.fg = p - 30;
        } else if (p >= 90 && p <= 97) {
            pen.fg = p - 90 + 8;
        } else if (p == 39) {
            pen.fg = kDefault;
        } else if (p >= 40 && p <= 47) {
            pen.bg = p - 40;
        } else if (p >= 100 && p <= 107) {
            pen.bg = p - 100 + 8;
        } else if (p == 49) {
            pen.bg = kDefault;
        } else if (p == 38 || p == 48) {
            // 38;5;n or 38;2;r;g;b (or the same with ':'): indexed colours
            // below 16 are kept, anything else counts as "some other colour".
            int& slot = p == 38 ? pen.fg : pen.bg;
            // In the ':' form the colour's numbers sit in the same parameter; in the ';' form they
            // are gathered from the parameters after it.
            std::vector<int> rest(ps[k].begin() + 1, ps[k].end());
            if (rest.empty()) {
                for (size_t j = k + 1; j < ps.size(); ++j) rest.push_back(ps[j][0]);
            }
            if (!rest.empty() && rest[0] == 5 && rest.size() >= 2) {
                // The index is stored as it is: 38;5;12 gives 12, the same value that 94 gives (94
                // - 90 + 8).
                slot = rest[1];
                // Steps over the 5 and the index, which would otherwise be read as attributes of
                // their own: the 1 in 38;5;1 would turn bold on. The ':' form has nothing to step
                // over.
                if (ps[k].size() == 1) k += 2;
            } else if (!rest.empty() && rest[0] == 2) {
                // 256 lies just past the indexed colours 0 to 255, so a direct colour is never
                // mistaken for one of them.
                slot = 256;
                if (ps[k].size() == 1) k += 4;
            }
        }
    }
}

}  // namespace

ScreenGrid::ScreenGrid(int rows, int cols)
    : rows_(rows), cols_(cols), cells_(static_cast<size_t>(rows * cols)) {}

const Cell& ScreenGrid::at(int row, int col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return outside_;
    // Rows and columns count from 1 and the cells lie row by row: with 80 columns, row 2, column 3
    // is index 82.
    return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

Cell& ScreenGrid::at(int row, int col) {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) {
        // Reset on each such call, so the caller gets a blank cell and not what an earlier write
        // outside the grid left there.
        outside_ = Cell{};
        return outside_;
    }
    return cells_[static_cast<size_t>((row - 1) * cols_ + (col - 1))];
}

// The width is in columns, not bytes, and is cut off at the right edge. The right half of a wide
// character has empty text, so the character appears once.
std::string ScreenGrid::slice(int row, int col, int width) const {
    std::string out;
    for (int c = col; c < col + width && c <= cols_; ++c) out += at(row, c).text;
    return out;
}

// Takes as many columns as expected fills, so the result can be compared with it directly: "日本" is
// 6 bytes but 4 columns.
std::string ScreenGrid::text_at(int row, int col, std::string_view expected) const {
    return slice(row, col, display_width(expected));
}

std::string ScreenGrid::row_text(int row) const {
    std::string out = slice(row, 1, cols_);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

int ScreenGrid::rows_containing(std::string_view needle) const {
    int n = 0;
    for (int r = 1; r <= rows_; ++r)
        if (row_text(r).find(needle) != std::string::npos) ++n;
    return n;
}

// The first match from the top; 0 means none, which cannot be confused with a row because rows
// start at 1.
int ScreenGrid::find_row(std::string_view needle) const {
    for (int r = 1; r <= rows_; ++r)
        if (row_text(r).find(needle) != std::string::npos) return r;
    return 0;
}

std::string ScreenGrid::dump() const {
    static const char kLetters[] = "krgybmcw";
    std::string out = "    ";
    for (int c = 1; c <= cols_; ++c) out += c % 10 == 0 ? static_cast<char>('0' + (c / 10) % 10) : ' ';
    out += "\n    ";
    for (int c = 1; c <= cols_; ++c) out += static_cast<char>('0' + c % 10);
    out += '\n';
    for (int r = 1; r <= rows_; ++r) {
        std::string num = std::to_string(r);
        out += std::string(2 - num.size(), ' ') + num + "| ";
        // A wide character printed once stands over both its cells.
        out += slice(r, 1, cols_) + "\n";
        std::string marks;
        bool any = false;
        for (int c = 1; c <= cols_; ++c) {
            const Cell& cell = at(r, c);
            char m = ' ';
            // The colour number indexes kLetters, so 1 prints as r and 4 as b; white text gets no
            // mark, which keeps plain rows free of a marks line.
            if (cell.fg >= 0 && cell.fg < 8 && cell.fg != kWhite) m = kLetters[cell.fg];
            else if (cell.fg >= 8) m = '*';
            if (cell.reverse) m = m == ' ' ? 'R' : static_cast<char>(m - 'a' + 'A');
            if (m != ' ') any = true;
            marks += m;
        }
        if (any) {
            while (!marks.empty() && marks.back() == ' ') marks.pop_back();
            out += "  | " + marks + "\n";
        }
    }
    return out;
}

// The pen carries over from line to line, so a colour set in row 1 still holds in row 2 until a
// sequence changes it. Lines do not wrap: what does not fit in the grid is dropped.
ScreenGrid parse_capture(std::string_view s, int rows, int cols, const std::string& locale) {
    Utf8Widths widths(locale.c_str());
    ScreenGrid g(rows, cols);
    Pen pen;
    int row = 1, col = 1;
    size_t i = 0;
    std::string bytes;
    while (i < s.size()) {
        char c = s[i];
        if (c == '\n') {
            ++row;
            col = 1;
            ++i;
            continue;
        }
        if (c == '\x1b') {
            if (i + 1 < s.size() && s[i + 1] == '[') {
                size_t j = i + 2;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) ++j;
                if (j < s.size() && s[j] == 'm') apply_sgr(s.substr(i + 2, j - (i + 2)), pen);
                // Sequences other than SGR are skipped without effect. One cut off by the end of
                // the text puts i past the end, which stops the loop.
                i = j + 1;
            } else if (i + 1 < s.size() && s[i + 1] == ']') {
                size_t j = i + 2;
                while (j < s.size() && s[j] != '\a' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
                i = j < s.size() && s[j] == '\a' ? j + 1 : j + 2;
            } else {
                i += 2;
            }
            continue;
        }
        char32_t cp = next_char(s, i, bytes);
        int w = widths.width(cp);
        if (cp < 0x20 || cp == 0x7F) continue;
        // After a wide character in columns 1 and 2, col is 3: the search starts at 2, finds the
        // right half and steps back to 1. At the start of a row there is no cell to join, and the
        // character is dropped.
        if (w == 0) {
            // A combining character belongs to the cell before it.
            int pc = col - 1;
            while (pc > 1 && g.at(row, pc).continuation()) --pc;
            if (pc >= 1) g.at(row, pc).text += bytes;
            continue;
        }
        if (row > rows || col + w - 1 > cols) continue;
        Cell& cell = g.at(row, col);
        cell.text = bytes;
        cell.fg = pen.fg;
        cell.bg = pen.bg;
        cell.bold = pen.bold;
        cell.reverse = pen.reverse;
        // The right half takes the same colours and attributes but no text, so that slice() does
        // not give the character twice.
        if (w == 2) {
            Cell& right = g.at(row, col + 1);
            right = cell;
            right.text.clear();
        }
        col += w;
    }
    return g;
}

// Counts columns for plain text; escape sequences are not interpreted here, so their printable
// bytes would be counted too.
int display_width(std::string_view utf8) {
    Utf8Widths widths;
    int n = 0;
    std::string bytes;
    for (size_t i = 0; i < utf8.size();) n += widths.width(next_char(utf8, i, bytes));
    return n;
}

}  // namespace e2e
