// The shift state and the mouse: the SHIFT key combined with the sticky
// shift of the SHIFT label, the mouse service and its pointer, the pointer's
// hover over the function-key labels, and the buttons turned into actions by
// key mode.
#include "screen/pointer.h"

#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/mouse.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/function_numbers.h"
#include "screen/hooks.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"

PointerState pointer;

namespace {

PointerState& p = pointer;

constexpr int START_ROW = 21, START_COL = 76;
constexpr int POINTER_LAST_ROW = 24;   // row 25 is never written
constexpr int POINTER_SPEED = 4;
constexpr int UPPER_VIEW_STEPS = 12;
constexpr int WHEEL_STEPS = 3;         // lines a notch of the wheel scrolls

// Where the key-mode-0 buttons act: the upper half of the conversation area,
// its lower half, and the rest of the screen.
constexpr int UPPER_ROWS_END = 7;
constexpr int MIDDLE_ROWS_END = 15;

// The pointer counts as on the label line from this row down.
constexpr int LABEL_HOVER_ROW = 23;

// Columns under each label: the SHIFT label, then labels 1 to 10.
struct LabelSpan {
    int label, first, last;
};
constexpr LabelSpan LABEL_SPANS[] = {
    {SHIFT_LABEL, 1, 6}, {1, 9, 14},  {2, 16, 21}, {3, 23, 28}, {4, 30, 35}, {5, 37, 42},
    {6, 45, 50},         {7, 52, 57}, {8, 59, 64}, {9, 66, 71}, {10, 73, 80},
};

enum class Button { none, left, right, both };

Button button_of(mouse::Event e) {
    switch (e) {
    case mouse::Event::left_click:
    case mouse::Event::left_hold: return Button::left;
    case mouse::Event::right_click:
    case mouse::Event::right_hold: return Button::right;
    case mouse::Event::both: return Button::both;
    default: return Button::none;
    }
}

// The label the pointer is on: 0 none, 1..10, or the SHIFT label.
int label_under_pointer() {
    if (p.mouse_row < LABEL_HOVER_ROW) return 0;
    for (const LabelSpan& s : LABEL_SPANS)
        if (p.mouse_col >= s.first && p.mouse_col <= s.last) return s.label;
    return 0;
}

// The label standing at a label place now: while shifted the places 1 to 10
// show labels 11 to 20.
int shown_label(int place) { return place >= 1 && place <= 10 && p.shifted ? place + 10 : place; }

void set_hovered(int place, bool on) {
    if (place == 0) return;
    const int n = shown_label(place);
    if (on) label_flags[n] |= LABEL_HOVERED;
    else label_flags[n] &= (uint8_t)~LABEL_HOVERED;
    draw_label(n);
}

void label_hover() {
    pointer_hide();
    const int n = label_under_pointer();
    if (n == p.hover_label) return;
    set_hovered(p.hover_label, false);
    p.hover_label = n;
    set_hovered(n, true);
}

void label_click() {
    if (p.hover_label == SHIFT_LABEL) {
        p.sticky_shift = !p.sticky_shift;
        shift_update();
    } else {
        kbd::push_pending_key((uint16_t)(kbd::KEY_PF1 - 1 + p.hover_label));
    }
}

void left_button_action() {
    if (p.mouse_row <= MIDDLE_ROWS_END) screen_hooks.upper_view_steps(p.mouse_row <= UPPER_ROWS_END, UPPER_VIEW_STEPS);
}

void right_button_action() {
    if (p.mouse_row <= MIDDLE_ROWS_END) screen_hooks.close_upper_view();
    else if (!current_line().empty()) editor_function(F_CLEAR_LINE);
}

void both_buttons_action() {
    // No key ran these: the SHIFT of whatever key was read last must not
    // turn them round, only SHIFT held now.
    key_reader.last_key_shift = 0;
    if (p.mouse_row <= UPPER_ROWS_END) screen_hooks.view_to_edge(false);
    else if (p.mouse_row <= MIDDLE_ROWS_END) screen_hooks.view_to_edge(true);
    else screen_hooks.layout_toggle();
}

// A notch of the wheel over the conversation or a view: in a view three
// single-line steps, as three presses of the step key (the buttons' twelve
// lines drop the events that wait, and so would lose the notches after
// it); from the conversation the scroll-back view opened as the step key
// opens it.
void wheel_notch(bool back) {
    if (p.mouse_row > STREAM_ROWS) return;
    pointer_hide();
    const int steps = upper_mode == UPPER_NORMAL ? 1 : WHEEL_STEPS;
    for (int i = 0; i < steps; ++i) screen_hooks.upper_view_steps(back, 1);
}

void input_line_button(Button b) {
    pointer_hide();
    switch (b) {
    case Button::left:
        if (p.hover_label != 0) label_click();
        else left_button_action();
        break;
    case Button::right: right_button_action(); break;
    case Button::both: both_buttons_action(); break;
    default: break;
    }
}

void prompt_button(Button b) {
    switch (b) {
    case Button::left: editor.current.end_key = 13; break;
    case Button::right: editor_function(F_ESCAPE); break;
    default: break;
    }
}

void menu_button(Button b) {
    switch (b) {
    case Button::left: menu_mouse_choose(); break;
    case Button::right: menu_mouse_cancel(); break;
    case Button::both: menu_mouse_next_page(); break;
    default: break;
    }
}

}  // namespace

bool shift_key_held() { return (kbd::shift_state() & kbd::SHIFT) != 0; }
bool ctrl_key_held() { return (kbd::shift_state() & kbd::CTRL) != 0; }

void mouse_init() {
    // A pointer left on the screen would stay there once the mouse is off,
    // and one marked shown while the mouse was off would never appear.
    pointer_hide();
    p.mouse_row = p.mouse_col = 0;
    p.mouse_last_row = p.mouse_last_col = 1;
    p.hover_label = 0;
    p.mouse_on = false;
    if (environment_record.use_mouse != 1) return;
    p.mouse_row = START_ROW;
    p.mouse_col = START_COL;
    if (!p.mouse_started) {
        if (!mouse::driver_present()) {
            message_box("マウスは使えません"_sj);
            return;
        }
        mouse::start_graphics();
        mouse::start_service();
        p.mouse_started = true;
    }
    mouse::move_pointer(p.mouse_row, p.mouse_col);
    p.mouse_on = true;
    mouse::limit_rows(1, POINTER_LAST_ROW);
    mouse::set_speed(POINTER_SPEED, POINTER_SPEED);
}

void mouse_stop() {
    if (p.mouse_started) {
        mouse::hide_pointer();
        mouse::stop_service();
        mouse::stop_graphics();
        p.mouse_started = false;
    }
    p.mouse_on = false;
    p.pointer_shown = false;
}

void pointer_show() {
    if (p.pointer_shown) return;
    if (p.mouse_on) mouse::show_pointer();
    p.pointer_shown = true;
}

void pointer_hide() {
    if (!p.pointer_shown) return;
    if (p.mouse_on) mouse::hide_pointer();
    p.pointer_shown = false;
}

void mouse_discard() {
    if (p.mouse_on) mouse::clear_buttons();
    p.mouse_last_row = p.mouse_last_col = 0;
}

void discard_keys() {
    drop_pending_keys();
    mouse_discard();
}

void mouse_save_position() {
    if (p.mouse_on) mouse::read_position(p.mouse_row, p.mouse_col);
    p.saved_row = p.mouse_row;
    p.saved_col = p.mouse_col;
}

void mouse_restore_position() {
    p.mouse_row = p.saved_row;
    p.mouse_col = p.saved_col;
    if (p.mouse_on) mouse::move_pointer(p.mouse_row, p.mouse_col);
}

void shift_update() {
    p.shifted = shift_key_held() != p.sticky_shift;
    const bool shown_on = (label_flags[SHIFT_LABEL] & LABEL_ON) != 0;
    if (p.shifted == shown_on) return;
    pointer_hide();
    for (int i = 1; i <= SHIFT_LABEL; ++i) label_flags[i] &= (uint8_t)~LABEL_HOVERED;
    if (p.shifted) label_on(SHIFT_LABEL);
    else label_off(SHIFT_LABEL);
    if (p.hover_label) label_flags[shown_label(p.hover_label)] |= LABEL_HOVERED;
    draw_label_line();
}

void mouse_poll() {
    if (!p.mouse_on) return;
    mouse::read_position(p.mouse_row, p.mouse_col);
    if (p.mouse_row != p.mouse_last_row || p.mouse_col != p.mouse_last_col) {
        // After a discard the first check counts as a movement, so that the
        // label under a pointer that stayed put is found again; a menu that
        // has just opened keeps its initial item until the pointer moves.
        const bool after_discard = p.mouse_last_row == 0 && p.mouse_last_col == 0;
        p.mouse_last_row = p.mouse_row;
        p.mouse_last_col = p.mouse_col;
        if (key_mode == 0) label_hover();
        else if (key_mode == 2 && !after_discard) menu_hover_row(p.mouse_row);
    }
    const mouse::Event e = mouse::read_event();
    if (e == mouse::Event::wheel_up || e == mouse::Event::wheel_down) {
        if (key_mode == 0) wheel_notch(e == mouse::Event::wheel_up);
        return;
    }
    const Button b = button_of(e);
    if (b == Button::none) return;
    switch (key_mode) {
    case 0: input_line_button(b); break;
    case 1: prompt_button(b); break;
    case 2: menu_button(b); break;
    default: break;
    }
}

void pointer_reset() { pointer = PointerState{}; }
