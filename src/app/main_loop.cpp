// The main loop: one input line after another, sent as each is finished.
// Everything between two finished lines happens in the key wait, which the
// editor enters for every key.
#include "app/main_loop.h"

#include "app/key_definitions.h"
#include "app/line_session.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/session.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/pointer.h"

namespace {

bool stop_seen() {
    if (!plat::stop_requested()) return false;
    run_flags.exit_requested = true;
    last_key = 0;
    return true;
}

void input_cycle() {
    draw_prompt();
    Text text = edit_line(22, input_column());
    if (run_flags.exit_requested) return;
    // The answer to the login script's question goes to the secrets.
    if (session_take_secret(text)) return;
    // A secret that could not leave is not kept for the next line.
    const bool secret = last_line_secret();
    if (send_line(text, secret)) session_user_line_sent();
    else if (!secret) keep_unsent(text);
}

}  // namespace

void main_loop() {
    environment_state.init_requested = false;
    key_mode = 0;
    run_flags.exit_requested = false;
    scr::cursor_show();
    if (environment_record.fep_control == 1) ime::switch_on();
    do {
        input_cycle();
    } while (!run_flags.exit_requested);
    if (environment_record.fep_control == 1) ime::switch_off();
    run_flags.exit_requested = false;
}

void key_wait() {
    mouse_discard();
    cursor_to_field();
    scr::cursor_show();
    for (;;) {
        if (stop_seen()) return;
        if (key_mode == 0) pointer_show();
        // Looking for the next key ends the last one: the shift state is
        // now the next key's (or what is held), as if typed one by one.
        key_available();
        shift_update();
        mouse_poll();
        if (line_finished()) return;
        if (key_available()) {
            read_key();
            dispatch_key();
            return;
        }
        // Received text is taken only while the input line itself waits:
        // a prompt box or a menu leaves it on the line.
        const bool took = key_mode == 0 && char_waiting();
        if (took) poll_received();
        // The line's session goes on whatever holds the keys; its script
        // only while the input line itself waits.
        session_key_wait_turn(key_mode == 0);
        follow_secret_question();
        // An unfinished line is looked at again when it may be due.
        const int partial_due = key_mode == 0 && !took ? show_partial_line_when_quiet() : -1;
        clock_tick();
        if (!took && !key_available()) {
            // Whatever was drawn meanwhile, the cursor waits in the field.
            cursor_to_field();
            kbd::wait_input(partial_due, key_mode == 0);
        }
    }
}
