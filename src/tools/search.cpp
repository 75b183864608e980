// Function 20: searches for the input line's text in the file view or, without
// one, in the scroll-back, and shows the line found.
#include "tools/search.h"

#include "chat/pointer.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "tools/file_view.h"

namespace {

constexpr size_t SEARCH_TEXT_MAX = 80;

// The file view's search arrives with the file view.
void search_file(TextView) {}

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
    if (upper_mode == 0) switch_single_stream_on();
    show_found();
}
