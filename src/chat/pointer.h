// The shift state and the mouse.
#pragma once
#include "foundation/text.h"

// Holds the shift and mouse state that the functions below share: shift_update derives shifted
// from the key and sticky_shift, and a hover_label of 0 means none.
struct PointerState {
    bool mouse_started = false;
    bool mouse_on = false;
    bool pointer_shown = false;
    int mouse_row = 0, mouse_col = 0;
    int mouse_last_row = 0, mouse_last_col = 0;
    int saved_row = 0, saved_col = 0;
    int hover_label = 0;
    bool sticky_shift = false;
    bool shifted = false;
};
extern PointerState pointer;
// A second name for the field, not a copy; pointer_reset assigns into the same object, so it stays
// valid.
inline bool& shifted = pointer.shifted;

// SHIFT / CTRL held now (the keyboard's shift-state byte).
bool shift_key_held();
bool ctrl_key_held();

void mouse_init();
void mouse_stop();
void pointer_show();
void pointer_hide();
void mouse_discard();
void discard_keys();
void mouse_save_position();
void mouse_restore_position();
void shift_update();
void mouse_poll();

void pointer_reset();
