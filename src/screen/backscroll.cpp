// The scroll-back store: a ring of 82-byte line records in one memory block,
// the view of it in rows 1 to 14, its search, and the backlog reading.
//
// After the first line has been stored, the record at write_pos holds the
// end marker; the records after it in ring order are the oldest, the one
// before it the newest.
#include "screen/backscroll.h"

#include <algorithm>
#include <cstring>

#include "foundation/program_end.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/hooks.h"
#include "screen/key_reader.h"
#include "screen/layout.h"
#include "screen/pointer.h"

// Keeps shown lines in a ring of fixed-size records and draws parts of it in the upper screen
// rows. store_init must come first; store_line then writes at write_pos and moves the end marker
// on. The view functions set view_top to the first record shown, and show_records carries
// view_next on to the record below the last one drawn. upper_mode decides which view calls act,
// and the file view blocks opening and stepping. Search and backlog reading walk the same ring
// with positions of their own, found_pos and backlog_pos.
BackscrollState backscroll;

namespace {

constexpr uint8_t END_MARKER_CHAR = 0xA5;   // half-width "･"
// While SHIFT keeps the view scrolling, each further step waits this long,
// so that the lines pass at a readable pace (and a key repeat can keep the
// SHIFT state alive on terminals that only report it with keys).
constexpr int SHIFT_SCROLL_STEP_MS = 30;

BackscrollState& b = backscroll;

uint8_t* record_at(int pos) { return b.store_base + (long)pos * RECORD_SIZE; }

uint8_t record_attribute(int pos) { return record_at(pos)[0]; }

TextView record_text(int pos) { return TextView((const char*)record_at(pos) + 2, RECORD_TEXT); }

// The text must fit in RECORD_TEXT bytes, as it is copied without a check; store_line cuts it
// beforehand. Filling with blanks first removes what the record held before.
void write_record(int pos, uint8_t attribute, TextView text) {
    uint8_t* r = record_at(pos);
    r[0] = attribute;
    r[1] = 0;
    std::memset(r + 2, ' ', RECORD_TEXT);
    if (!text.empty()) std::memcpy(r + 2, text.data(), text.size());
}

int forward(int pos) { return pos + 1 >= b.store_lines ? 0 : pos + 1; }
// Without a store this gives -1 for position 0, so view_back_one tests store_base before it steps.
int back(int pos) { return pos <= 0 ? b.store_lines - 1 : pos - 1; }
int back_by(int pos, int n) {
    if (b.store_lines == 0) return 0;
    // Reducing n first keeps the sum below from going negative. In a ring of 100, going back 21
    // from 5 gives 84.
    n %= b.store_lines;
    return (pos - n + b.store_lines) % b.store_lines;
}

// One record on one row, in its attribute; the positions do not move. An
// absent store shows as blank rows.
void show_record(int row, int pos) {
    scr::set_cursor(row, 1);
    if (!b.store_base) {
        default_attribute();
        scr::clear_to_eol();
        return;
    }
    set_attribute(record_attribute(pos));
    scr::print(record_text(pos));
    default_attribute();
}

// Draws from view_next and moves it along, but leaves view_top alone, so callers set both to the
// same record first.
void show_records(int first_row, int n) {
    for (int i = 0; i < n; ++i) {
        show_record(first_row + i, b.view_next);
        if (b.store_base) b.view_next = forward(b.view_next);
    }
    scr::set_cursor(first_row + n, 1);
}

void view_from_newest() {
    // With write_pos at 100 in a larger ring the top is 79: redraw_stream then shows records 79 to
    // 99, and view_open shows 79 to 92.
    b.view_top = back_by(b.write_pos, STREAM_ROWS);
    b.view_next = b.view_top;
}

// Moves the rows on the screen and draws just the one that came free. Both positions step together
// to keep their distance. Nothing stops at the oldest line: the next step back reaches the end
// marker, then the newest lines.
void view_back_one() {
    scr::scroll_down(1, VIEW_ROWS);
    if (b.store_base) {
        b.view_top = back(b.view_top);
        b.view_next = back(b.view_next);
    }
    show_record(1, b.view_top);
    drop_pending_keys();
}

void view_forward_one() {
    scr::scroll_up(1, VIEW_ROWS);
    // view_next is already the record below the view, so it is drawn before the positions move;
    // view_back_one has to move first.
    show_record(VIEW_ROWS, b.view_next);
    if (b.store_base) {
        b.view_top = forward(b.view_top);
        b.view_next = forward(b.view_next);
    }
    drop_pending_keys();
}

void view_steps(int n, void (*step)()) {
    if (b.upper_mode == UPPER_FILE_VIEW) return;
    if (b.upper_mode == UPPER_NORMAL) {
        view_open();
        return;
    }
    for (int i = 0; i < n; ++i) step();
    while (shift_key_held()) {
        kbd::wait_input(SHIFT_SCROLL_STEP_MS, false);
        step();
        // The line is polled on each pass so that it is still served while SHIFT is held down.
        screen_hooks.poll_line();
    }
    if (n > 1) mouse_discard();
}

}  // namespace

void store_init() {
    if (b.store_base) return;
    int lines = std::clamp<int>(environment_record.backlog_lines, STORE_MIN_LINES, STORE_MAX_LINES);
    long bytes = (long)lines * RECORD_SIZE;
    void* block = dos::mem_alloc(bytes);
    if (!block) {
        long largest = std::min(dos::mem_largest_free(), bytes);
        if (largest >= (long)STORE_MIN_LINES * RECORD_SIZE) {
            bytes = largest;
            block = dos::mem_alloc(bytes);
        }
    }
    if (!block) {
        scr::console_control("\x1b[2J");
        abort_with_message("メモリ不足で起動できません。"_sj);
    }
    b.store_base = (uint8_t*)block;
    b.store_lines = (int)(bytes / RECORD_SIZE);
    for (int pos = 0; pos < b.store_lines; ++pos) write_record(pos, ATTR_WHITE, TextView());
    b.write_pos = b.found_pos = b.view_top = b.view_next = b.backlog_pos = 0;
    b.stored = 0;
}

void store_free() {
    if (b.store_base) dos::mem_free(b.store_base);
    b.store_base = nullptr;
    b.store_lines = 0;
    b.write_pos = b.found_pos = b.view_top = b.view_next = b.backlog_pos = 0;
    b.stored = 0;
}

void store_line(uint8_t attribute, TextView text) {
    if (!b.store_base) return;
    write_record(b.write_pos, attribute, leading_bytes(text, RECORD_TEXT));
    b.write_pos = forward(b.write_pos);
    if (b.stored < b.store_lines - 1) ++b.stored;
    write_record(b.write_pos, ATTR_CYAN, TextView());
    std::memset(record_at(b.write_pos) + 2, END_MARKER_CHAR, RECORD_TEXT);
}

void show_store_size() {
    default_attribute();
    scr::set_cursor(STREAM_ROWS, 1);
    scr::print("backscroll = ");
    scr::print_number(b.store_lines);
}

void redraw_stream() {
    view_from_newest();
    show_records(1, STREAM_ROWS);
    default_attribute();
    b.upper_mode = UPPER_NORMAL;
}

void draw_separator() {
    scr::set_cursor(VIEW_ROWS + 1, 1);
    set_attribute(ATTR_YELLOW);
    for (int i = 0; i < scr::COLS; ++i) scr::put_char(GRAPH_HORIZONTAL);
    default_attribute();
}

void view_open() {
    if (b.upper_mode == UPPER_FILE_VIEW) return;
    view_from_newest();
    show_records(1, VIEW_ROWS);
    draw_separator();
    b.upper_mode = UPPER_SCROLLBACK;
}

// The oldest line stored stands on row 1. Until the ring has come round,
// the records after the marker were never written and are no lines, so the
// start is where the first line went.
void view_start() {
    if (b.upper_mode != UPPER_SCROLLBACK) return;
    b.view_top = b.view_next = back_by(b.write_pos, b.stored);
    show_records(1, VIEW_ROWS);
}

void view_end() {
    if (b.upper_mode != UPPER_SCROLLBACK) return;
    view_from_newest();
    show_records(1, VIEW_ROWS);
}

void view_back(int n) { view_steps(n, view_back_one); }
void view_forward(int n) { view_steps(n, view_forward_one); }

bool scrollback_search(TextView text) {
    if (text.empty() || !b.store_base) return false;
    status_message("検索中"_sj);
    // The loop steps back before it compares, so the starting record is not searched. After
    // show_found has put a match on top, the same search goes on to the next older one.
    int cursor = b.upper_mode == UPPER_SCROLLBACK ? b.view_top : b.write_pos;
    const int start = cursor;
    bool found = false;
    for (;;) {
        // Keys other than ESC are read here and lost, without stopping the search.
        if (key_available() && read_key() == 27) break;
        cursor = back(cursor);
        // Back at the start, the whole ring has been passed without a match.
        if (cursor == start) break;
        if (find_bytes(trim_both(record_text(cursor)), text) != TextView::npos) {
            b.found_pos = cursor;
            found = true;
            break;
        }
    }
    status_remove();
    drop_pending_keys();
    return found;
}

// Puts the match on row 1 with the records after it below. found_pos is set only by a successful
// search, so call this after one.
void show_found() {
    b.view_top = b.view_next = b.found_pos;
    show_records(1, VIEW_ROWS);
    draw_separator();
    b.upper_mode = UPPER_SCROLLBACK;
}

Text scrollback_line() {
    if (!b.store_base) return Text();
    // Outside the scroll-back view this moves view_top, so the line returned is the one 21 records
    // before the end marker.
    if (b.upper_mode != UPPER_SCROLLBACK) view_from_newest();
    return trim_right(record_text(b.view_top));
}

bool backlog_begin() {
    if (!b.store_base) return false;
    // Starts with the oldest record, just after the marker, and skips blank ones. With 3 lines in
    // a new ring of 25, the marker is at 3, records 4 to 24 are blank, and reading begins at 0.
    for (int pos = forward(b.write_pos); pos != b.write_pos; pos = forward(pos)) {
        if (!trim_right(record_text(pos)).empty()) {
            b.backlog_pos = pos;
            return true;
        }
    }
    return false;
}

// Needs backlog_begin to have set the position. Blank lines between stored ones are returned as
// empty text; the end marker ends the reading and is not returned.
bool backlog_next(Text& out) {
    if (!b.store_base || b.backlog_pos == b.write_pos) return false;
    out = trim_right(record_text(b.backlog_pos));
    b.backlog_pos = forward(b.backlog_pos);
    return true;
}

void backscroll_reset() {
    // The block must be freed before the state is overwritten, since store_base holds its address.
    store_free();
    backscroll = BackscrollState{};
}
