// Function 20: searches for the input line's text in the file view or, without
// one, in the scroll-back, and shows the line found.
#include "tools/search.h"

#include "foundation/sjis_literal.h"
#include "platform/terminal/keyboard.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/layout.h"
#include "screen/pointer.h"
#include "tools/file_view.h"

namespace {

constexpr size_t SEARCH_TEXT_MAX = 80;

// Forward from the line after the first shown one; a match shows the page
// that begins with the matching line. Without one (the end of the file, or
// ESC) the page and the position stay as they were.
void search_file(TextView text) {
    status_message("検索中(ESC=中止)"_sj);
    view_to_page_top();
    bool found = false;
    if (view_read_forward()) {
        for (;;) {
            if (key_available() && read_key() == kbd::KEY_ESC) break;
            if (!view_read_forward()) break;
            if (find_bytes(file_view.view_line.view(), text) != TextView::npos) {
                found = true;
                break;
            }
        }
    }
    if (found) {
        view_read_back();
        show_view_page();
    } else {
        view_to_page_top();
    }
    status_remove();
    drop_pending_keys();
}

}  // namespace

void search_view() {
    Text text = trim_both(current_line());
    if (text.empty() || text.size() > SEARCH_TEXT_MAX) return;
    pointer_hide();
    if (view_is_active()) {
        search_file(text);
        return;
    }
    if (!scrollback_search(text)) return;
    if (upper_mode == UPPER_NORMAL) switch_single_stream_on();
    show_found();
}
