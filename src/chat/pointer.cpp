// The shift state and the mouse. The mouse arrives later: until then it stays
// off, and only the shift state is followed.
#include "chat/pointer.h"

#include "platform/keyboard.h"
#include "screen/key_reader.h"
#include "screen/labels.h"

// Combines the SHIFT key and the sticky flag into one shifted value and keeps the SHIFT label in
// step with it; the mouse functions only set fields of the shared state and draw nothing.
PointerState pointer;

bool shift_key_held() { return (kbd::shift_state() & kbd::SHIFT) != 0; }
bool ctrl_key_held() { return (kbd::shift_state() & kbd::CTRL) != 0; }

void mouse_init() {
    pointer.mouse_row = pointer.mouse_col = 0;
    pointer.mouse_last_row = pointer.mouse_last_col = 1;
    pointer.hover_label = 0;
    pointer.mouse_on = false;
}

void mouse_stop() {
    pointer.mouse_started = false;
    pointer.mouse_on = false;
    pointer.pointer_shown = false;
}

void pointer_show() { pointer.pointer_shown = true; }
void pointer_hide() { pointer.pointer_shown = false; }

void mouse_discard() { pointer.mouse_last_row = pointer.mouse_last_col = 0; }

void discard_keys() {
    drop_pending_keys();
    mouse_discard();
}

void mouse_save_position() {
    pointer.saved_row = pointer.mouse_row;
    pointer.saved_col = pointer.mouse_col;
}
void mouse_restore_position() {
    pointer.mouse_row = pointer.saved_row;
    pointer.mouse_col = pointer.saved_col;
}

void shift_update() {
    // The sticky flag inverts the key: with it set, SHIFT held gives false and SHIFT released
    // gives true.
    pointer.shifted = shift_key_held() != pointer.sticky_shift;
    bool shown_on = (label_flags[SHIFT_LABEL] & LABEL_ON) != 0;
    // The label's own flag serves as the state last shown, so a call without a change redraws
    // nothing.
    if (pointer.shifted == shown_on) return;
    pointer_hide();
    for (int i = 1; i <= SHIFT_LABEL; ++i) label_flags[i] &= (uint8_t)~LABEL_HOVERED;
    if (pointer.shifted) label_on(SHIFT_LABEL);
    else label_off(SHIFT_LABEL);
    // Put back after the loop took the mark off every label; 0 stands for no label.
    if (pointer.hover_label) label_flags[pointer.hover_label] |= LABEL_HOVERED;
    draw_label_line();
}

void mouse_poll() {}

void pointer_reset() { pointer = PointerState{}; }
