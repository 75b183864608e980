// The function-key label line on row 24 and the programming of the keys.
#include "screen/labels.h"

#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/pointer.h"

LabelState labels;

namespace {

constexpr int LABEL_ROW = 24;
constexpr int LABEL_WIDTH = 6;

// Columns of labels 1 to 10; labels 11 to 20 share them, SHIFT stands apart.
constexpr int LABEL_COLUMNS[11] = {0, 9, 16, 23, 30, 37, 45, 52, 59, 66, 73};
constexpr int SHIFT_COLUMN = 2;

bool valid_label(int n) { return n >= 1 && n <= SHIFT_LABEL; }

// A plain label on a monochrome display: no reverse, blanks shown as the
// empty-label glyph so that the label still stands out.
void print_unreversed(TextView text) {
    for (size_t i = 0; i < text.size(); i += char_len_at(text, i)) {
        uint16_t c = char_at(text, i);
        scr::put_char(c == ' ' ? GRAPH_EMPTY_LABEL : c);
    }
}

}  // namespace

void init_labels() {
    shifted = false;
    for (auto& f : labels.label_flags) f = 0;
    for (auto& t : key_labels) t.clear();
    key_labels[SHIFT_LABEL].set("SHIFT");
}

int label_column(int n) {
    if (n == SHIFT_LABEL) return SHIFT_COLUMN;
    if (n >= 11 && n <= 20) n -= 10;
    return n >= 1 && n <= 10 ? LABEL_COLUMNS[n] : SHIFT_COLUMN;
}

void label_position(int n, int& row, int& col) {
    row = LABEL_ROW;
    col = label_column(n);
}

void draw_label(int n) {
    if (!valid_label(n)) return;
    scr::set_cursor(LABEL_ROW, label_column(n));
    const TextView text = key_labels[n].view();
    if (text.empty()) {
        default_attribute();
        for (int i = 0; i < LABEL_WIDTH; ++i) scr::put_char(GRAPH_EMPTY_LABEL);
        return;
    }
    const uint8_t flags = labels.label_flags[n] & (LABEL_ON | LABEL_HOVERED);
    const bool plain = flags == 0 || (flags == LABEL_HOVERED && layout.monochrome);
    if (plain && layout.monochrome) {
        default_attribute();
        print_unreversed(text);
    } else {
        set_attribute(flags == 0 ? ATTR_REV_WHITE : flags == LABEL_ON ? ATTR_REV_GREEN : ATTR_REV_YELLOW);
        scr::print(text);
    }
    default_attribute();
}

void draw_label_line() {
    draw_label(SHIFT_LABEL);
    for (int i = 1; i <= 10; ++i) draw_label(shifted ? i + 10 : i);
}

void redraw_label_if_shown(int n) {
    if (!valid_label(n)) return;
    // The SHIFT label stands on the line whatever the shift state.
    const bool shown = n == SHIFT_LABEL || (n >= 11) == shifted;
    if (shown) draw_label(n);
}

void label_on(int n) {
    if (!valid_label(n)) return;
    labels.label_flags[n] |= LABEL_ON;
    redraw_label_if_shown(n);
}

void label_off(int n) {
    if (!valid_label(n)) return;
    labels.label_flags[n] &= LABEL_HOVERED;
    redraw_label_if_shown(n);
}

void function_label_on(int f) { label_on(function_key_of(f)); }
void function_label_off(int f) { label_off(function_key_of(f)); }

void program_keys() {
    if (labels.keys_programmed) return;
    kbd::program_keys_service();
    labels.keys_programmed = true;
}

void restore_keys() {
    if (!labels.keys_programmed) return;
    kbd::restore_keys_service();
    labels.keys_programmed = false;
}

void labels_reset() { labels = LabelState{}; }
