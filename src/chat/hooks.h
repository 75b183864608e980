// What the chat layer calls in the layers above it. app sets every hook at
// start-up (install_hooks); a hook not set does nothing.
#pragma once

#include "foundation/text.h"

struct ChatHooks {
    // A layout function takes the upper rows back: the file view's file is
    // closed and it no longer counts as opened from the browser.
    void (*drop_view_file)() = [] {};
    // The line: closed by the program, or gone down by itself (a hang-up,
    // a connection that failed) with the reason the user was told.
    void (*line_closed)() = [] {};
    void (*line_dropped)(TextView reason) = [](TextView) {};
    // A received line, as it completes, before anything is made of it.
    void (*line_received)(TextView line) = [](TextView) {};
};
extern ChatHooks chat_hooks;
