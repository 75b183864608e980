// The shift state and the mouse.
#pragma once
#include "foundation/text.h"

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
inline bool& shifted = pointer.shifted;

// SHIFT / CTRL held now (the keyboard's shift-state byte).
bool shift_key_held();
bool ctrl_key_held();

// Starts the mouse when use_mouse asks for it ("マウスは使えません" when no
// driver answers); the service, once started, stays started until mouse_stop.
void mouse_init();
void mouse_stop();
// The pointer is shown on every pass of the input line's key wait and hidden
// before anything is drawn.
void pointer_show();
void pointer_hide();
// Drops the waiting button events; the next check counts as a movement.
void mouse_discard();
// Drops typed-ahead keys, then the button events.
void discard_keys();
// The pointer's place while a menu runs, put back afterwards.
void mouse_save_position();
void mouse_restore_position();
// shifted from the SHIFT key and the sticky shift; the label line follows.
void shift_update();
// Follows the pointer and acts on one button event by key mode: the label
// line and the upper area (0), the prompt box (1), the menu (2).
void mouse_poll();

void pointer_reset();
