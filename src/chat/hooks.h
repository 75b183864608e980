// What the chat layer calls in the layers above it. app sets every hook at
// start-up (install_hooks); a hook not set does nothing.
#pragma once

struct ChatHooks {
    // A layout function takes the upper rows back: the file view's file is
    // closed and it no longer counts as opened from the browser.
    void (*drop_view_file)() = [] {};
};
extern ChatHooks chat_hooks;
