// The functions that act on the upper area: on the file view when it is
// shown, otherwise on the scroll-back. The file view itself arrives later;
// until then it is never active and its own functions ring the bell.
#include "tools/file_view.h"

#include "chat/pointer.h"
#include "platform/screen.h"
#include "platform/keyboard.h"
#include "screen/backscroll.h"
#include "screen/key_reader.h"
#include "screen/labels.h"
#include "screen/windows.h"

FileViewState file_view;

namespace {

// SHIFT held with the key being handled, unless that key is one of CLS, DUP
// and EL.
bool key_shifted() {
    return shift_with_last_key() && last_key != kbd::KEY_CLS && last_key != kbd::KEY_DUP && last_key != kbd::KEY_EL;
}

// A host command written as a remark: a "|" with ")" just before it, or with
// "[" and later "]" after it. Such a line is not copied into the input line.
bool is_command_text(TextView s) {
    size_t bar = find_bytes(s, "|");
    if (bar == TextView::npos) return false;
    if (last_char(s.substr(0, bar)) == ')') return true;
    TextView after = s.substr(bar + 1);
    size_t open = find_bytes(after, "[");
    return open != TextView::npos && find_bytes(after, "]", open + 1) != TextView::npos;
}

}  // namespace

bool view_is_active() { return false; }
bool open_view(TextView) { return false; }
void leave_view() {}
void drop_view_file() {}

void close_view() {
    if (upper_mode == 0) return;
    pointer_hide();
    if (view_is_active()) {
        const bool from_browser = file_view.view_from_browser;
        drop_view_file();
        if (from_browser) {
            browse_and_view();
            drop_pending_keys();
            return;
        }
    }
    redraw_stream();
    restore_layout(windows.saved_layout);
    drop_pending_keys();
}

void switch_single_stream_on() {
    set_window_count(1);
    redraw_stream();
    function_label_on(37);
    for (int f = 38; f <= 41; ++f) function_label_off(f);
}

void browse_and_view() { scr::bell(); }
void send_view_file() { scr::bell(); }
void show_help_file() { scr::bell(); }

void view_to_start() {
    if (view_is_active() || upper_mode != 1) return;
    pointer_hide();
    if (key_shifted()) view_end();
    else view_start();
}

void view_to_end() {
    if (view_is_active() || upper_mode != 1) return;
    pointer_hide();
    if (key_shifted()) view_start();
    else view_end();
}

void view_line_back() {
    if (view_is_active()) return;
    pointer_hide();
    if (upper_mode == 0) switch_single_stream_on();
    view_back(1);
}

void view_line_forward() {
    if (view_is_active()) return;
    pointer_hide();
    if (upper_mode == 0) switch_single_stream_on();
    view_forward(1);
}

void copy_view_line() {
    pointer_hide();
    discard_keys();
    if (view_is_active()) return;
    Text text = scrollback_line();
    if (is_command_text(text)) {
        scr::bell();
        return;
    }
    queue_typeahead(text);
}

void close_upper_view() { close_view(); }

void file_view_reset() { file_view = FileViewState{}; }
