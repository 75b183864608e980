// Conversation windows: the layouts, the window slots and their recent lines,
// the routing of a received line into the slots, and the layout and window
// registration functions.
#include "chat/windows.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "chat/hooks.h"
#include "chat/members.h"
#include "chat/received.h"
#include "foundation/program_end.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/function_numbers.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"

// Sorts received lines into slots and shows the slots in one to seven windows. window_lookup finds
// or gives a member's slot; window_display then adds the remark to that slot and the whole line to
// the slots of those without a window, and add_slot_line keeps each piece in the slot's history
// and draws it if a window shows that slot. While rows are deferred, pieces wait in windows.batch,
// though the next line and the marker move at once; draw_window_rows catches the screen up. An
// unfinished line is drawn over the band and taken back without touching histories or window
// positions. The layout functions change the window count and redraw from the histories.
WindowState windows;

namespace {

// Slots 1 to 20 belong to members in order of rank: a split layout of n windows shows the first n
// - 1. Slots 21 to 24 collect what the other members say, one slot for each split layout.
constexpr int MEMBER_SLOTS = 20;
constexpr int SCRATCH_SLOT = 25;
constexpr int LAST_CONVERSATION_ROW = 21;
// The lead in front of the text is a full-width character, so 2 columns and these 78 fill a row of
// 80.
constexpr int WINDOW_LINE_WIDTH = 78;

// The function that selects the n-window layout (38 seven ... 41 two).
int layout_function(int n) {
    switch (n) {
    case 7: return F_SPLIT_SEVEN;
    case 5: return F_SPLIT_FIVE;
    case 3: return F_SPLIT_THREE;
    case 2: return F_SPLIT_TWO;
    default: return 0;
    }
}

// Window 0 stands for no marker; there is one marker for all the windows together.
void forget_marker() {
    windows.marker_window = 0;
    windows.marker_line = 0;
}

void print_lead(TextView mark) {
    set_attribute(ATTR_GREEN);
    scr::print(mark);
    default_attribute();
}

TextView blank_lead() {
    static const TextView lead = "　"_sj;
    return lead;
}

TextView marker_lead() {
    static const TextView lead = "●"_sj;
    return lead;
}

// A window's text row: the marker or a blank, then the piece over the rest.
void print_window_row(int w, int row, TextView piece) {
    scr::set_cursor(header_row(w) + row, 1);
    const bool marker = windows.marker_window == w && windows.marker_line == row;
    print_lead(marker ? marker_lead() : blank_lead());
    default_attribute();
    scr::print(piece);
    scr::clear_to_eol();
}

void set_auto_window_label() {
    if (environment_record.auto_window == 1) function_label_on(F_AUTO_WINDOW);
    else function_label_off(F_AUTO_WINDOW);
}

}  // namespace

// ---- layout and geometry ----

void set_window_count(int n) {
    // Rows that wait are drawn in the layout they came in.
    draw_window_rows();
    // The rows of one window with its header. Three windows of 7 fill rows 1 to 21; with five of 4
    // the last window takes the row left over, and with two of 11 it is shorter than the first.
    int rows;
    switch (n) {
    case 1: rows = 22; break;
    case 2: rows = 11; break;
    case 3: rows = 7; break;
    case 5: rows = 4; break;
    case 7: rows = 3; break;
    default: abort_with_message("ウインド数エラー"_sj);
    }
    windows.window_count = n;
    windows.window_rows = rows;
}

bool single_window_mode() { return windows.window_count == 1; }

// Windows count from 1: with 7 rows each, window 3 has its header on row 15.
int header_row(int w) { return (w - 1) * windows.window_rows + 1; }

int text_rows(int w) {
    if (w < windows.window_count) return windows.window_rows - 1;
    // The last window always ends on the conversation area's last row.
    return LAST_CONVERSATION_ROW - header_row(w);
}

// Each split layout has its own slot for the others, because which members lack a window depends
// on the layout. The last window can then be redrawn from history right after a change of layout.
int others_slot(int n) {
    switch (n) {
    case 2: return 24;
    case 3: return 23;
    case 5: return 22;
    case 7: return 21;
    default: return 0;
    }
}

int shown_slot(int w) {
    return w < windows.window_count ? w : others_slot(windows.window_count);
}

// The reverse of shown_slot. With three windows, slot 2 is window 2 and slot 23 is window 3, while
// slot 3 gives 0: its lines are kept but not drawn.
int window_of_slot(int s) {
    if (single_window_mode()) return 0;
    if (s >= 1 && s < windows.window_count) return s;
    if (s == others_slot(windows.window_count)) return windows.window_count;
    return 0;
}

// ---- routing of received lines ----

int window_lookup(TextView handle, bool register_new) {
    if (handle.empty()) return 0;
    char fitted[FIT_PIECE_MAX];
    // A long handle is cut to 20 columns before it is compared as well as before it is stored;
    // otherwise it would miss its own slot and take a new one for each line.
    const TextView name =
        handle.size() > 20 ? TextView(fitted, fit_line_into(handle, 20, fitted).piece_bytes) : handle;
    for (int s = 1; s <= MEMBER_SLOTS; ++s)
        if (windows.slots[s].slot_name.view() == name) return s;
    if (!register_new) return 0;
    // The lowest free slot is taken, so a gap left by a cleared slot is filled first, and early
    // members get the windows. With all 20 taken the result is 0, and the line goes to the others.
    for (int s = 1; s <= MEMBER_SLOTS; ++s) {
        if (!windows.slots[s].slot_name.empty()) continue;
        windows.slots[s].slot_name.set(name);
        if (s < windows.window_count) draw_header(s);
        return s;
    }
    return 0;
}

int window_lookup(TextView handle) { return window_lookup(handle, environment_record.auto_window != 0); }

void window_display(int s) {
    const bool flag = received.rx_has_speaker;
    if (s < 1 || s > MEMBER_SLOTS) {
        // No member slot: the line has no window of its own in any layout, so all four others
        // slots get it.
        show_in_others_slots(3, flag);
        return;
    }
    show_in_member_slot(s, flag);
    if (s == 1) return;  // slot 1 has a window in every split layout
    // The others windows of the layouts that give slot s no window of its own.
    const int level = s <= 2 ? 0 : s <= 4 ? 1 : s <= 6 ? 2 : 3;
    // Slot 5 gives level 2, so slots 24, 23 and 22 get the line. Slot 21 does not, because the
    // seven-window layout shows slot 5 itself.
    show_in_others_slots(level, flag);
}

void show_in_member_slot(int s, bool flag) {
    TextView text = rx_remark.view();
    char piece[FIT_PIECE_MAX];
    // The piece is added before the test for the end, so an empty remark still gives one empty
    // row. In show_in_others_slots an empty line adds nothing.
    for (;;) {
        const FitCut f = fit_line_into(text, WINDOW_LINE_WIDTH, piece);
        add_slot_line(TextView(piece, f.piece_bytes), s, flag);
        // A fitter that takes nothing would never finish the remark.
        if (f.used == 0 || f.used == text.size()) break;
        // Only the first row of a remark may carry the marker.
        flag = false;
        text.remove_prefix(f.used);
    }
}

void show_in_others_slots(int level, bool flag) {
    // The whole line, handle included, since the others window mixes speakers; a member's own
    // window shows just the remark.
    TextView text = rx_line.view();
    char piece[FIT_PIECE_MAX];
    while (!text.empty()) {
        const FitCut f = fit_line_into(text, WINDOW_LINE_WIDTH, piece);
        if (f.used == 0) break;
        const TextView p(piece, f.piece_bytes);
        add_slot_line(p, 24, flag);
        if (level >= 1) add_slot_line(p, 23, flag);
        if (level >= 2) add_slot_line(p, 22, flag);
        if (level >= 3) add_slot_line(p, 21, flag);
        flag = false;
        text.remove_prefix(f.used);
    }
}

// The slot's lines move n places down, all in one copy, for the n newest
// to come after them.
void make_room_in_slot(int s, int n) {
    // The memmove below copies the fields as raw bytes, which is allowed only for a trivially
    // copyable type.
    static_assert(std::is_trivially_copyable_v<Field<80>>);
    Field<80>* lines = windows.slots[s].slot_history;
    if (n < SLOT_HISTORY) std::memmove(&lines[1], &lines[1 + n], sizeof lines[0] * (size_t)(SLOT_HISTORY - n));
}

void add_slot_line(TextView piece, int s, bool flag) {
    if (s < 1 || s > WINDOW_SLOTS) return;
    WindowBatch& b = windows.batch;
    Field<80>* line;
    if (b.deferred) {
        // slot_lines counts all lines since the last settling, and the remainder makes slot_recent
        // a ring: once it is full, the newest line replaces the oldest.
        line = &b.slot_recent[s][b.slot_lines[s]++ % SLOT_HISTORY];
    } else {
        make_room_in_slot(s, 1);
        line = &windows.slots[s].slot_history[SLOT_HISTORY];
    }
    if (!line->set(piece)) line->set(fit_line(piece, 80).piece);
    const int w = window_of_slot(s);
    // The line is in the history all the same, ready for a layout that shows this slot.
    if (w == 0) return;
    write_window_line(piece, w, flag);
}

void write_window_line(TextView piece, int w, bool flag) {
    if (w < 1 || w > windows.window_count || single_window_mode()) return;
    WindowBatch& b = windows.batch;
    if (b.deferred) {
        // The same moves of the next line and the marker as below; the
        // drawing waits.
        if (b.lines[w] == 0) b.first_next[w] = windows.next_line[w];
        // Also a ring, indexed by the count of rows since the deferral began. first_next remembers
        // where the first of them would have gone, from which draw_window_rows works out the
        // scroll.
        b.rows[w][b.lines[w] % WINDOW_ROWS_KEPT].set(leading_bytes(piece, 80));
        ++b.lines[w];
        scr::draw_later(draw_waiting_rows);
    }
    // The old marker goes when a line comes to another window or a new remark starts in this one.
    // Further rows of the same remark come with flag false and leave it at the remark's first row.
    if (windows.marker_window != 0 && (windows.marker_window != w || flag)) {
        if (!b.deferred) {
            scr::set_cursor(header_row(windows.marker_window) + windows.marker_line, 1);
            print_lead(blank_lead());
        }
        forget_marker();
    }
    const int rows = text_rows(w);
    // next runs from 1 to rows + 1, the last meaning a full window. With 6 text rows and next at
    // 7, the rows move up by one and the piece goes on row 6.
    int& next = windows.next_line[w];
    if (next > rows) {
        if (!b.deferred) scr::scroll_up(header_row(w) + 1, header_row(w) + rows);
        next = rows;
        // The marker moves up with its text, and is forgotten when that text leaves by the top.
        if (windows.marker_window == w) {
            if (windows.marker_line <= 1) forget_marker();
            else --windows.marker_line;
        }
    }
    // Set before the drawing, because print_window_row looks at the marker to choose the lead.
    if (flag) {
        windows.marker_window = w;
        windows.marker_line = next;
    }
    if (!b.deferred) print_window_row(w, next, piece);
    ++next;
}

// Moves the waiting lines into the histories. It must run before slot_history is read, cleared or
// shifted; lines still waiting would otherwise be missed, or come back later under another member.
void settle_slot_lines() {
    WindowBatch& b = windows.batch;
    for (int s = 1; s <= WINDOW_SLOTS; ++s) {
        const int n = b.slot_lines[s];
        if (n == 0) continue;
        b.slot_lines[s] = 0;
        const int kept = std::min(n, SLOT_HISTORY);
        // If 3 lines wait, the history moves by 3 and they take its last three places, oldest
        // first. If more came than the history holds, only the newest SLOT_HISTORY are copied.
        make_room_in_slot(s, kept);
        Field<80>* lines = windows.slots[s].slot_history;
        for (int j = 0; j < kept; ++j)
            lines[SLOT_HISTORY - kept + 1 + j] = b.slot_recent[s][(n - kept + j) % SLOT_HISTORY];
    }
}

void defer_window_rows() {
    WindowBatch& b = windows.batch;
    if (b.deferred) return;  // rows of before still wait
    // Only the counts start again: the rows are written before they are read.
    for (int& n : b.lines) n = 0;
    b.deferred = true;
    // Where the marker stands on the screen now. The live fields move on while rows wait, so
    // draw_window_rows needs this to know which row must lose it.
    b.marker_window = windows.marker_window;
    b.marker_line = windows.marker_line;
}

// What the rows that came meanwhile would have done: the window's lines so
// far followed by the new ones, of which the window shows the last. Only
// the marker's row has the marker: the row of the one of before loses it,
// unless it is still the marker or has moved out of the window.
void draw_window_rows() {
    WindowBatch& b = windows.batch;
    if (!b.deferred) return;
    settle_slot_lines();
    // Cleared before anything is drawn, so that a call back into this function during the drawing
    // returns at once.
    b.deferred = false;
    int scrolled[8] = {};
    for (int w = 1; w <= windows.window_count && w < 8; ++w) {
        const int n = b.lines[w];
        if (n == 0) continue;
        const int rows = text_rows(w), first_next = b.first_next[w];
        // The lines there before plus the new ones, less the rows. With 6 rows, 4 lines shown
        // (first_next 5) and 3 new ones, s is 1 and the new lines go to rows 4, 5 and 6.
        const int s = std::max(0, first_next - 1 + n - rows);
        scrolled[w] = s;
        if (s > 0) scr::scroll_up_by(header_row(w) + 1, header_row(w) + rows, std::min(s, rows));
        // Starts at the first new line that still lands on row 1 or below. Up to a full window is
        // read back from the ring, so WINDOW_ROWS_KEPT must not be less than the 10 text rows of
        // the tallest window.
        for (int j = std::max(0, s - first_next + 1); j < n; ++j)
            print_window_row(w, first_next + j - s, b.rows[w][j % WINDOW_ROWS_KEPT].view());
    }
    const int pw = b.marker_window;
    if (pw < 1 || pw >= 8 || pw > windows.window_count) return;
    const int row = b.marker_line - scrolled[pw];
    const bool still = pw == windows.marker_window && row == windows.marker_line;
    if (row >= 1 && !still) {
        scr::set_cursor(header_row(pw) + row, 1);
        print_lead(blank_lead());
    }
}

// ---- the unfinished line ----

namespace {

constexpr int STREAM_PIECE_COLUMNS = 79;
constexpr int STREAM_FIRST_ROW_UNDER_VIEW = 16;
constexpr int PROVISIONAL_PIECES_MAX = 8;

// Where the provisional line goes: the band's rows and the row the next
// line takes (one past the band: the band scrolls first).
struct ProvisionalBand {
    int first, last, next;
};

ProvisionalBand provisional_band() {
    if (single_window_mode()) {
        // With a view open over the upper rows, the stream has only the rows from 16 down.
        const int first = upper_mode != UPPER_NORMAL ? STREAM_FIRST_ROW_UNDER_VIEW : 1;
        // The stream takes its next line one row past the band, so even a single piece scrolls the
        // band first.
        return {first, LAST_CONVERSATION_ROW, LAST_CONVERSATION_ROW + 1};
    }
    const int w = windows.window_count;
    const int first = header_row(w) + 1;
    const int last = header_row(w) + text_rows(w);
    // With three windows the last has its text on rows 16 to 21: next_line 4 gives row 19, and
    // next_line 7, a full window, gives 22, one past the band.
    return {first, last, std::min(first + windows.next_line[w] - 1, last + 1)};
}

// The band from row first on still shows what was drawn there. The top
// row of the screen is not looked at: the clock ticks there.
bool band_still_drawn(const ProvisionalLine& p, int first) {
    for (int r = std::max(first, 2); r <= p.last_row; ++r) {
        scr::SavedRow now;
        scr::save_row(r, now);
        if (std::memcmp(now.cells, p.drawn[r - p.first_row].cells, sizeof now.cells) != 0) return false;
    }
    return true;
}

// The band as it is now, when it is the one drawn in or the lower part of
// it (a view opened over the upper rows since); 0 when it was redrawn.
int band_first_still_drawn(const ProvisionalLine& p) {
    if (windows.window_count != p.window_count) return 0;
    // The bottom row must be the same and the top no higher than before, since rows above
    // p.first_row were not saved.
    const ProvisionalBand b = provisional_band();
    if (b.last != p.last_row || b.first < p.first_row) return 0;
    return band_still_drawn(p, b.first) ? b.first : 0;
}

}  // namespace

void show_provisional_line(TextView text) {
    // The earlier version goes first; otherwise the rows saved below would contain it, and taking
    // back the new one would bring it up again.
    take_back_provisional_line();
    ProvisionalLine& p = windows.provisional;
    const ProvisionalBand b = provisional_band();
    const int rows = b.last - b.first + 1;
    if (rows < 1 || rows > PROVISIONAL_BAND_MAX) return;
    const bool stream = single_window_mode();

    // The line's pieces as the whole line will have them; the band shows
    // the last of them that fit.
    char pieces[PROVISIONAL_PIECES_MAX][FIT_PIECE_MAX];
    size_t lens[PROVISIONAL_PIECES_MAX];
    int count = 0;
    while (!text.empty()) {
        // Pieces go round in a ring, so a very long line keeps just its last
        // PROVISIONAL_PIECES_MAX.
        char* piece = pieces[count % PROVISIONAL_PIECES_MAX];
        const FitCut f = fit_line_into(text, stream ? STREAM_PIECE_COLUMNS : WINDOW_LINE_WIDTH, piece);
        if (f.used == 0) break;
        text.remove_prefix(f.used);
        // Text can be used up without giving anything to print, and such a piece gets no row.
        if (f.piece_bytes == 0) continue;
        lens[count % PROVISIONAL_PIECES_MAX] = f.piece_bytes;
        ++count;
    }
    const int k = std::min({count, rows, PROVISIONAL_PIECES_MAX});
    if (k == 0) return;

    // Saved before the scroll, so that the rows pushed out at the top can be put back as well.
    for (int r = b.first; r <= b.last; ++r) scr::save_row(r, p.before[r - b.first]);
    int top = b.next;
    // How many rows the pieces reach past the band. In the stream, 2 pieces from row 22 make 2, so
    // the band scrolls by 2 and they land on rows 20 and 21.
    const int over = top + k - 1 - b.last;
    if (over > 0) {
        scr::scroll_up_by(b.first, b.last, over);
        top -= over;
    }
    for (int j = 0; j < k; ++j) {
        // With 10 pieces and 8 shown, j = 0 takes the third piece, at ring place 2, the oldest one
        // still kept.
        const int i = (count - k + j) % PROVISIONAL_PIECES_MAX;
        const TextView piece(pieces[i], lens[i]);
        scr::set_cursor(top + j, 1);
        if (!stream) print_lead(blank_lead());
        default_attribute();
        scr::print(piece);
        scr::clear_to_eol();
    }
    // What the band looks like with the line in it; if it differs later, something else has drawn
    // there.
    for (int r = b.first; r <= b.last; ++r) scr::save_row(r, p.drawn[r - b.first]);
    p.shown = true;
    p.first_row = b.first;
    p.last_row = b.last;
    p.scrolled = std::max(over, 0);
    p.window_count = windows.window_count;
    p.bytes_shown = received.rx_bytes;
}

void take_back_provisional_line() {
    ProvisionalLine& p = windows.provisional;
    if (!p.shown) return;
    p.shown = false;
    const int first = band_first_still_drawn(p);
    // The band was drawn anew in the meantime, and the saved rows would overwrite newer content.
    // The provisional line counts as gone all the same.
    if (first == 0) return;
    // The scroll undone first, so that only the rows it vacated and the
    // line's own rows are drawn again.
    if (p.scrolled > 0 && p.scrolled <= p.last_row - first)
        for (int n = 0; n < p.scrolled; ++n) scr::scroll_down(first, p.last_row);
    // The index counts from the row the band started on when it was saved, even if a view has
    // since covered its upper part and only the lower rows are restored.
    for (int r = first; r <= p.last_row; ++r) scr::restore_row(r, p.before[r - p.first_row]);
}

bool provisional_line_on_screen() {
    const ProvisionalLine& p = windows.provisional;
    return p.shown && band_first_still_drawn(p) != 0;
}

// ---- drawing ----

void draw_header(int w) {
    if (w < 1 || w > windows.window_count || single_window_mode()) return;
    scr::set_cursor(header_row(w), 1);
    set_attribute(ATTR_REV_WHITE);
    scr::put_char(' ');
    if (w == windows.window_count) {
        scr::print("その他大勢 "_sj);
    } else if (windows.slots[w].slot_name.empty()) {
        scr::print_blanks(11);
    } else {
        scr::print(trim_right(windows.slots[w].slot_name.view()));
        scr::put_char(' ');
    }
    default_attribute();
    // These blanks wipe what a longer name drawn here before has left to the right of a shorter
    // one.
    scr::print_blanks(20);
}

void redraw_window(int w) {
    if (w < 1 || w > windows.window_count || single_window_mode()) return;
    const int rows = text_rows(w);
    const int first = header_row(w) + 1;
    default_attribute();
    scr::clear_rect(first, 1, rows, scr::COLS);
    draw_header(w);
    int& next = windows.next_line[w];
    next = 1;
    // The history is read next, so lines that wait must be in it first.
    settle_slot_lines();
    const WindowSlot& slot = windows.slots[shown_slot(w)];
    // The newest lines that fit the window, oldest first. Empty places are skipped without using a
    // row, so a short history starts at the top; the test for i < 1 covers a window taller than
    // the history.
    for (int i = SLOT_HISTORY + 1 - rows; i <= SLOT_HISTORY; ++i) {
        if (i < 1 || slot.slot_history[i].empty()) continue;
        scr::set_cursor(header_row(w) + next, 1);
        print_lead(blank_lead());
        scr::print(slot.slot_history[i].view());
        ++next;
    }
    scr::set_cursor(header_row(w) + next, 1);
}

void redraw_windows() {
    if (single_window_mode()) return;
    default_attribute();
    scr::clear_rows(1, LAST_CONVERSATION_ROW);
    for (int w = 1; w <= windows.window_count; ++w) redraw_window(w);
    // Every row was redrawn with a blank lead, so no marker is left on the screen.
    forget_marker();
}

// ---- slots ----

void clear_slot(int s) {
    if (s < 1 || s > WINDOW_SLOTS) return;
    const int w = window_of_slot(s);
    // Waiting lines are settled first so that the clearing takes them too; later they would refill
    // the emptied history. Nothing is drawn here: the caller redraws.
    settle_slot_lines();
    WindowSlot& slot = windows.slots[s];
    slot.slot_name.clear();
    for (auto& line : slot.slot_history) line.clear();
    if (w != 0 && windows.marker_window == w) forget_marker();
}

void clear_member_windows() {
    // The others slots, 21 to 24, keep their lines.
    for (int s = 1; s <= MEMBER_SLOTS; ++s) clear_slot(s);
    forget_marker();
}

void move_slot_first(int s) {
    if (s <= 1 || s > MEMBER_SLOTS) return;
    settle_slot_lines();
    // The scratch slot holds the chosen member while the ones before it move back by one: 1, 2, 3,
    // 4 with s = 4 becomes 4, 1, 2, 3. Going down from s copies each slot before it is
    // overwritten.
    windows.slots[SCRATCH_SLOT] = windows.slots[s];
    for (int j = s; j >= 2; --j) windows.slots[j] = windows.slots[j - 1];
    windows.slots[1] = windows.slots[SCRATCH_SLOT];
}

void remove_slot(int s) {
    if (s < 1 || s > MEMBER_SLOTS) return;
    settle_slot_lines();
    for (int j = s; j < MEMBER_SLOTS; ++j) windows.slots[j] = windows.slots[j + 1];
    // After the shift the last slot is a copy of the one before it, or the removed one itself, and
    // must be emptied.
    clear_slot(MEMBER_SLOTS);
}

int choose_window(TextView title, int row, int col) {
    int item_slot[MEMBER_SLOTS + 1] = {};
    int items = 0;
    menu_begin(title, row, col);
    for (int s = 1; s <= MEMBER_SLOTS; ++s) {
        if (windows.slots[s].slot_name.empty()) continue;
        menu_add(windows.slots[s].slot_name.view());
        // Unnamed slots are not in the menu, so item and slot numbers differ: with slots 1 and 3
        // named, item 2 is slot 3.
        item_slot[++items] = s;
    }
    if (items == 0) return 0;
    if (!menu_run(1)) return 0;
    const int k = menu_choice();
    return k >= 1 && k <= items ? item_slot[k] : 0;
}

void init_windows() {
    clear_member_windows();
    set_window_count(1);
    // 1 means that no split layout has been chosen yet; layout_toggle then stays in the single
    // stream.
    windows.last_multi_layout = 1;
    for (int f = F_SPLIT_TWO; f >= F_SPLIT_SEVEN; --f) function_label_off(f);
    function_label_on(F_SINGLE);
    set_auto_window_label();
}

// ---- layout functions ----

void layout_split(int n) {
    const int f = layout_function(n);
    // layout_function gives 0 for a count that has no split layout, which set_window_count would
    // abort on, or which is the single stream.
    if (f == 0 || windows.window_count == n) return;
    pointer_hide();
    discard_keys();
    set_window_count(n);
    windows.last_multi_layout = n;
    windows.saved_layout = n;
    upper_mode = UPPER_NORMAL;
    chat_hooks.drop_view_file();
    // Comes after the new count is set, since it refills each window from its slot's history and
    // resets its next line for the new height.
    redraw_windows();
    function_label_off(F_SINGLE);
    for (int g = F_SPLIT_SEVEN; g <= F_SPLIT_TWO; ++g) {
        if (g == f) function_label_on(g);
        else function_label_off(g);
    }
}

void layout_single() {
    // With a view open over the single stream the function goes on, closing the view and giving
    // the stream all its rows back.
    if (upper_mode == UPPER_NORMAL && single_window_mode()) return;
    pointer_hide();
    discard_keys();
    upper_mode = UPPER_NORMAL;
    chat_hooks.drop_view_file();
    set_window_count(1);
    redraw_stream();
    function_label_on(F_SINGLE);
    for (int g = F_SPLIT_SEVEN; g <= F_SPLIT_TWO; ++g) function_label_off(g);
    windows.saved_layout = 1;
}

void layout_toggle() {
    if (upper_mode != UPPER_NORMAL) return;
    pointer_hide();
    discard_keys();
    if (!single_window_mode()) layout_single();
    else if (windows.last_multi_layout != 1) layout_split(windows.last_multi_layout);
}

void restore_layout(int n) {
    // Any other n, 1 included, leaves the layout as it is.
    if (layout_function(n) != 0) layout_split(n);
}

void toggle_auto_window() {
    pointer_hide();
    environment_record.auto_window = environment_record.auto_window == 1 ? 0 : 1;
    set_auto_window_label();
}

void move_window_first() {
    pointer_hide();
    discard_keys();
    const MenuPosition at = menu_position(F_MOVE_FIRST);
    const int s = choose_window("先頭ウインド"_sj, at.row, at.col);
    // 0 is a menu left without a choice, and slot 1 is already first.
    if (s <= 1) return;
    move_slot_first(s);
    redraw_windows();
}

// ---- the "ウインド" menu ----

void register_window_member() {
    if (members.member_count - FIXED_MEMBERS <= 0) {
        scr::bell();
    } else {
        const MenuPosition at = menu_position(F_WINDOW_MENU);
        Text handle = choose_member("ウインド登録"_sj, at.row, at.col, true);
        // An empty handle means that no member was chosen.
        if (!handle.empty()) {
            // A full table is reported as such, not as a registration.
            if (window_lookup(handle, true) == 0) message_box("登録数限界です"_sj);
            else status_flash("登録"_sj);
        }
    }
}

void delete_window_member() {
    const MenuPosition at = menu_position(F_WINDOW_MENU);
    const int s = choose_window("ウインド削除"_sj, at.row, at.col);
    if (s == 0) {
        scr::bell();
        return;
    }
    remove_slot(s);
    // Members behind the removed one moved up a slot, so several windows may now show someone
    // else.
    redraw_windows();
    status_flash("削除"_sj);
}

void clear_all_windows() {
    const MenuPosition at = menu_position(F_WINDOW_MENU);
    // Only the second item clears; the menu opens on the first, and leaving it changes nothing.
    if (choice_menu("クリアしない クリア_する"_sj, "全ウインド"_sj, at.row, at.col, 1) != 2) return;
    clear_member_windows();
    redraw_windows();
}

void clear_others_windows() {
    const MenuPosition at = menu_position(F_WINDOW_MENU);
    if (choice_menu("クリアしない クリア_する"_sj, "その他ウインド"_sj, at.row, at.col, 1) != 2) return;
    // All four others slots are emptied, so the cleared lines do not return in another split
    // layout.
    for (int s = 24; s >= 21; --s) clear_slot(s);
    redraw_windows();
}

void window_menu() {
    pointer_hide();
    discard_keys();
    windows.menu_last = 1;
    for (;;) {
        const MenuPosition at = menu_position(F_WINDOW_MENU);
        const int k = choice_menu("_メンバ登録 _メンバ削除 _全部クリア その他クリア"_sj, "ウインド"_sj,
                                  at.row, at.col, windows.menu_last);
        if (k < 1 || k > 4) return;
        // Remembered so that the menu opens on the same item when the loop comes round; a result
        // outside 1 to 4 ends it.
        windows.menu_last = k;
        switch (k) {
        case 1: register_window_member(); break;
        case 2: delete_window_member(); break;
        case 3: clear_all_windows(); break;
        case 4: clear_others_windows(); break;
        }
    }
}

void windows_reset() { windows = WindowState{}; }
