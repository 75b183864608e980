// What the screen layer calls in the layers above it: the key wait, the key
// dispatch, the line, the clock and the views of the upper rows. app sets
// every hook at start-up (install_hooks); a hook not set does nothing.
#pragma once

struct ScreenHooks {
    // The main loop's wait for the next key, which keeps the rest of the
    // program going meanwhile; the editor waits here for every key.
    void (*key_wait)() = [] {};
    // Runs the key table's function of the key just read (last_key); in a
    // menu, what the key's function means there (0 for nothing).
    int (*dispatch_key)() = [] { return 0; };
    // One received character taken and processed, if one is waiting.
    void (*poll_line)() = [] {};
    // The host is asking for a secret: the input line is shown masked.
    bool (*secret_asked)() = [] { return false; };
    // The line looked after while keys are read elsewhere than in the key
    // wait (a menu): a connection completes, a hang-up is told, a
    // reconnect is made when due; received text stays on the line.
    void (*line_tend)() = [] {};
    // The clock on the status line, once a second.
    void (*clock_tick)() = [] {};
    // The view in the upper rows (the file view or the scroll-back): closed,
    // moved by steps lines back or forward (one opened when none is), put
    // at its start or its end (the other one when shifted).
    void (*close_upper_view)() = [] {};
    void (*upper_view_steps)(bool back, int steps) = [](bool, int) {};
    void (*view_to_edge)(bool to_end) = [](bool) {};
    // The single stream and the last split layout in turn.
    void (*layout_toggle)() = [] {};
};
extern ScreenHooks screen_hooks;
