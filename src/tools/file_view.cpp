// The functions that act on the upper area: on the file view when it is
// shown, otherwise on the scroll-back. The file view shows a text file on
// rows 1 to 14 above the separator, and sends its lines to the host.
#include "tools/file_view.h"

#include "chat/line.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "foundation/file_handle.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"
#include "tools/file_select.h"

FileViewState file_view;

namespace {

FileViewState& v = file_view;

constexpr int SEND_WIDTH = 256;
constexpr int TEXT_PROBE_CHARS = 100;
constexpr int TEXT_MAX_CONTROLS = 10;
constexpr int LABEL_COL = 37;
constexpr uint8_t LF = '\n';
constexpr uint8_t CR = '\r';
constexpr uint8_t EOF_MARK = 0x1A;
// The pace of the steps that follow while SHIFT is held, as in the
// scroll-back view.
constexpr int SHIFT_STEP_MS = 30;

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

// ---- the reader ----

// NUL and the end-of-file mark are not part of a line.
bool is_skipped_byte(int b) { return b == 0 || b == EOF_MARK; }

void forget_block() {
    v.block_start = 0;
    v.block_len = 0;
}

// The byte at the offset, or -1 when it cannot be read. A miss fetches the
// block that begins there, or (reading backwards) the one that ends there.
int byte_at(long at, bool backwards) {
    if (at >= v.block_start && at < v.block_start + v.block_len) return (uint8_t)v.view_block[at - v.block_start];
    if (v.view_handle < 0 || at < 0) return -1;
    long start = at;
    if (backwards) start = at + 1 > VIEW_BLOCK ? at + 1 - VIEW_BLOCK : 0;
    forget_block();
    if (!dos::seek(v.view_handle, start, 0)) return -1;
    int n = dos::read(v.view_handle, v.view_block, VIEW_BLOCK);
    if (n <= 0) return -1;
    v.block_start = start;
    v.block_len = n;
    if (at >= start + n) return -1;
    return (uint8_t)v.view_block[at - start];
}

// Where the text ends: the file's size less the end-of-file marks (and NUL
// padding) at its end.
long text_end() {
    long end = dos::file_size(v.view_handle);
    if (end < 0) return 0;
    while (end > 0 && is_skipped_byte(byte_at(end - 1, true))) --end;
    return end;
}

// The offset of the line end (LF) of the line starting at the offset, or
// the end of the text when the line has none.
long line_end_from(long at) {
    while (at < v.view_end) {
        int b = byte_at(at, false);
        if (b < 0) return v.view_end;
        if (b == LF) return at;
        ++at;
    }
    return v.view_end;
}

long next_line_start(long at) {
    long e = line_end_from(at);
    return e < v.view_end ? e + 1 : v.view_end;
}

// The longest leading part that does not end inside a double-byte character.
size_t whole_chars(TextView s) {
    size_t i = 0;
    while (i < s.size()) {
        if (is_lead_byte((uint8_t)s[i]) && i + 1 >= s.size()) break;
        i += char_len_at(s, i);
    }
    return i;
}

// The bytes from start to end into view_line: the first 1024 that count,
// without the CR of the line end.
void collect_line(long start, long end) {
    v.view_line.clear();
    bool cut = false;
    for (long at = start; at < end; ++at) {
        int b = byte_at(at, false);
        if (b < 0) break;
        if (is_skipped_byte(b)) continue;
        char c = (char)b;
        if (!v.view_line.append(TextView(&c, 1))) {
            cut = true;
            break;
        }
    }
    if (cut) {
        v.view_line.len = (uint16_t)whole_chars(v.view_line.view());
    } else if (!v.view_line.empty() && (uint8_t)v.view_line.data[v.view_line.len - 1] == CR) {
        --v.view_line.len;
    }
}

// ---- showing ----

void show_line_on(int row) {
    scr::set_cursor(row, 1);
    default_attribute();
    scr::print(fit_line(v.view_line.view(), VIEW_WIDTH).piece);
    scr::clear_to_eol();
}

void clear_view_row(int row) {
    default_attribute();
    scr::clear_rows(row, row);
}

void draw_file_label() {
    draw_separator();
    scr::set_cursor(VIEW_ROWS + 1, LABEL_COL);
    set_attribute(ATTR_YELLOW);
    scr::print(" file ");
    default_attribute();
}

void view_start_of_file() {
    v.view_pos = 0;
    show_view_page();
    draw_file_label();
}

void view_end_of_file() {
    if (v.view_lines < VIEW_ROWS) return;
    v.view_pos = v.view_end;
    for (int i = 0; i < VIEW_ROWS; ++i)
        if (!view_read_back()) break;
    show_view_page();
}

// While SHIFT is held the steps go on, at a pace, with the line served.
bool keep_stepping(int& steps_left) {
    if (--steps_left > 0) return true;
    if (!shift_key_held()) return false;
    kbd::wait_input(SHIFT_STEP_MS, false);
    poll_line();
    return true;
}

// ---- opening ----

enum class Opened { shown, not_found, not_text };

void enter_view() {
    if (upper_mode == UPPER_NORMAL) switch_single_stream_on();
    upper_mode = UPPER_FILE_VIEW;
    view_start_of_file();
}

// The file takes the place of the view's file only once it is known to be
// text, so that a refused file leaves the view as it was.
Opened open_view_file(TextView path) {
    FileHandle file(dos::open(path, dos::Mode::read));
    if (!file.is_open()) return Opened::not_found;
    if (!is_text_file(file.get())) return Opened::not_text;
    drop_view_file();
    v.view_handle = file.release();
    forget_block();
    v.view_end = text_end();
    v.view_pos = v.page_top = 0;
    enter_view();
    return Opened::shown;
}

}  // namespace

// ---- the reader ----

bool is_text_file(int handle) {
    if (handle < 0 || !dos::seek(handle, 0, 0)) return false;
    char buf[512];
    int chars = 0, controls = 0;
    bool trail_due = false;
    while (chars < TEXT_PROBE_CHARS) {
        int n = dos::read(handle, buf, (int)sizeof buf);
        if (n <= 0) break;
        for (int i = 0; i < n && chars < TEXT_PROBE_CHARS; ++i) {
            uint8_t b = (uint8_t)buf[i];
            if (is_skipped_byte(b)) continue;
            if (trail_due) {
                trail_due = false;
                ++chars;
                continue;
            }
            if (is_lead_byte(b)) {
                trail_due = true;
                continue;
            }
            ++chars;
            if (b <= 8 || (b >= 14 && b <= 31)) ++controls;
        }
    }
    dos::seek(handle, 0, 0);
    return controls <= TEXT_MAX_CONTROLS;
}

bool view_read_forward() {
    if (v.view_pos >= v.view_end) return false;
    long e = line_end_from(v.view_pos);
    collect_line(v.view_pos, e);
    v.view_pos = e < v.view_end ? e + 1 : v.view_end;
    return true;
}

bool view_read_back() {
    if (v.view_pos <= 0) return false;
    long e = v.view_pos;
    if (e > v.view_end) e = v.view_end;
    if (byte_at(e - 1, true) == LF) --e;  // the line end of the line before
    long s = e;
    while (s > 0) {
        int b = byte_at(s - 1, true);
        if (b == LF || b < 0) break;
        --s;
    }
    if (s >= v.view_pos) return false;  // unreadable: no step back
    collect_line(s, e);
    v.view_pos = s;
    return true;
}

void view_to_page_top() {
    v.view_pos = v.page_top;
}

void view_to_page_end() {
    v.view_pos = v.page_top;
    for (int i = 0; i < v.view_lines; ++i)
        if (!view_read_forward()) break;
}

void show_view_page() {
    v.page_top = v.view_pos;
    v.view_lines = 0;
    while (v.view_lines < VIEW_ROWS && view_read_forward()) show_line_on(++v.view_lines);
    for (int row = v.view_lines + 1; row <= VIEW_ROWS; ++row) clear_view_row(row);
}

void view_file_back(int steps) {
    view_to_page_top();
    int left = steps;
    do {
        if (!view_read_back()) break;
        v.page_top = v.view_pos;
        scr::scroll_down(1, VIEW_ROWS);
        show_line_on(1);
        if (v.view_lines < VIEW_ROWS) ++v.view_lines;
    } while (keep_stepping(left));
    drop_pending_keys();
}

void view_file_forward(int steps) {
    view_to_page_end();
    int left = steps;
    while (v.view_lines > 1) {
        scr::scroll_up(1, VIEW_ROWS);
        v.page_top = next_line_start(v.page_top);
        if (view_read_forward()) {
            show_line_on(VIEW_ROWS);
        } else {
            clear_view_row(VIEW_ROWS);
            --v.view_lines;
        }
        if (!keep_stepping(left)) break;
    }
    drop_pending_keys();
}

// ---- the view ----

bool view_is_active() { return upper_mode == UPPER_FILE_VIEW; }

bool open_view(TextView path) { return open_view_file(path) == Opened::shown; }

void leave_view() {
    drop_view_file();
    if (!view_is_active()) return;
    redraw_stream();
    restore_layout(windows.saved_layout);
}

void drop_view_file() {
    if (v.view_handle >= 0) dos::close(v.view_handle);
    v.view_handle = -1;
    v.view_from_browser = false;
    v.view_end = v.view_pos = v.page_top = 0;
    v.view_lines = 0;
    forget_block();
}

void close_view() {
    if (upper_mode == UPPER_NORMAL) return;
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
    function_label_on(F_SINGLE);
    for (int f = F_SPLIT_SEVEN; f <= F_SPLIT_TWO; ++f) function_label_off(f);
}

void browse_and_view() {
    pointer_hide();
    discard_keys();
    for (;;) {
        const MenuPosition at = menu_position(F_BROWSE);
        AskResult chosen = file_browser(at.row, at.col);
        if (!chosen.accepted) {
            v.view_from_browser = false;
            if (view_is_active()) leave_view();
            return;
        }
        switch (open_view_file(chosen.text)) {
        case Opened::shown: v.view_from_browser = true; return;
        case Opened::not_found: message_box("ファイルが有りません"_sj); break;
        case Opened::not_text: scr::bell(); break;
        }
    }
}

void show_help_file() {
    pointer_hide();
    discard_keys();
    Opened result = open_view_file(join(run_flags.program_dir, "CHAT3.HLP"));
    if (result == Opened::not_found) result = open_view_file(join(run_flags.program_dir, "CHAT3.KEY"));
    switch (result) {
    case Opened::shown: break;
    case Opened::not_text: scr::bell(); break;
    case Opened::not_found: {
        Text why(dos::io_error());
        message_box(why.empty() ? "ファイルが有りません"_sj : TextView(why));
        leave_view();
        break;
    }
    }
}

void send_view_file() {
    if (!view_is_active()) {
        scr::bell();
        return;
    }
    pointer_hide();
    discard_keys();
    status_message("送信中(ESC=中止)"_sj);
    view_to_page_top();
    while (view_read_forward()) {
        Text piece = fit_line(v.view_line.view(), SEND_WIDTH).piece;
        // Every line sends something: an empty one (or one of control
        // characters only) goes as a single blank.
        if (piece.empty()) piece.push_back(' ');
        if (!send_and_wait(piece)) break;
    }
    view_to_page_top();
    status_remove();
    drop_pending_keys();
}

void view_to_edge(bool to_end) {
    if (upper_mode == UPPER_NORMAL) return;
    pointer_hide();
    // SHIFT turns the direction round.
    const bool end = to_end != key_shifted();
    if (view_is_active()) {
        if (end) view_end_of_file();
        else view_start_of_file();
    } else {
        if (end) view_end();
        else view_start();
    }
}

void view_to_start() { view_to_edge(false); }
void view_to_end() { view_to_edge(true); }

void view_line_step(bool back) {
    pointer_hide();
    if (view_is_active()) {
        back ? view_file_back(1) : view_file_forward(1);
        return;
    }
    if (upper_mode == UPPER_NORMAL) switch_single_stream_on();
    back ? view_back(1) : view_forward(1);
}

void view_line_back() { view_line_step(true); }
void view_line_forward() { view_line_step(false); }

void copy_view_line() {
    pointer_hide();
    discard_keys();
    if (view_is_active()) {
        view_to_page_top();
        if (!view_read_forward()) return;
        Text piece = fit_line(v.view_line.view(), VIEW_WIDTH).piece;
        view_to_page_top();
        queue_typeahead(piece);
        return;
    }
    Text text = scrollback_line();
    if (is_command_text(text)) {
        scr::bell();
        return;
    }
    queue_typeahead(text);
}

void close_upper_view() { close_view(); }

void upper_view_steps(bool back, int steps) {
    if (view_is_active()) {
        back ? view_file_back(steps) : view_file_forward(steps);
    } else if (upper_mode == UPPER_SCROLLBACK) {
        back ? view_back(steps) : view_forward(steps);
    } else if (upper_mode == UPPER_NORMAL) {
        switch_single_stream_on();
        view_open();
    }
}

void file_view_reset() {
    if (v.view_handle >= 0) dos::close(v.view_handle);
    file_view = FileViewState{};
}
