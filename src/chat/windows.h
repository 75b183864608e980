// Conversation windows: the single stream or 2, 3, 5 or 7 windows, the window
// slots with their recent lines.
#pragma once
#include <cstdint>

#include "foundation/text.h"
#include "platform/terminal/screen.h"

constexpr int WINDOW_SLOTS = 25;
constexpr int SLOT_HISTORY = 10;

struct WindowSlot {
    Field<20> slot_name;
    Field<80> slot_history[SLOT_HISTORY + 1];  // 1..10, 10 the newest
};

// The rows the windows received while their drawing waits (see
// defer_window_rows): per window the newest rows, as many as a window shows.
// The slots' recent lines of that time wait beside them, the newest as many
// as a slot keeps, and join the slots' lines when they are next looked at.
constexpr int WINDOW_ROWS_KEPT = 21;
struct WindowBatch {
    bool deferred = false;
    int lines[8] = {};       // rows that came per window
    int first_next[8] = {};  // the window's next line when the first came
    Field<80> rows[8][WINDOW_ROWS_KEPT];
    int marker_window = 0;   // where the marker was when the waiting began
    int marker_line = 0;
    int slot_lines[WINDOW_SLOTS + 1] = {};  // lines that came per slot
    Field<80> slot_recent[WINDOW_SLOTS + 1][SLOT_HISTORY];
};

// An unfinished received line drawn where the whole line will go: the
// single stream's next row, or the next row of the window of everyone else.
// The band of rows it went into is kept as it was before and as drawn, so
// that it can be taken back when the line goes on; a band redrawn meanwhile
// no longer shows it and is left alone.
constexpr int PROVISIONAL_BAND_MAX = 21;
struct ProvisionalLine {
    bool shown = false;
    int first_row = 0, last_row = 0;  // the band
    int scrolled = 0;                 // rows it moved up to make room
    int window_count = 0;             // the layout it was drawn in
    uint32_t bytes_shown = 0;         // the received count it shows
    scr::SavedRow before[PROVISIONAL_BAND_MAX];
    scr::SavedRow drawn[PROVISIONAL_BAND_MAX];
};

struct WindowState {
    int window_count = 1;
    int window_rows = 22;
    int last_multi_layout = 1;
    int saved_layout = 1;
    WindowSlot slots[WINDOW_SLOTS + 1];   // 1..25
    int next_line[8] = {1, 1, 1, 1, 1, 1, 1, 1};  // per window position 1..7
    int marker_window = 0;
    int marker_line = 0;
    int menu_last = 1;                    // the "ウインド" menu's item chosen last
    WindowBatch batch;
    ProvisionalLine provisional;
};
extern WindowState windows;

void set_window_count(int n);
bool single_window_mode();

// Geometry of the current layout (w = 1 .. window_count).
int header_row(int w);
int text_rows(int w);
int shown_slot(int w);        // the slot window w shows
int others_slot(int n);       // the others slot of the n-window layout
int window_of_slot(int s);    // the window showing slot s, 0 when none

// The member slot of a handle; a new one takes the first free slot when
// register_new (0 when it is not taken, or no slot is free).
int window_lookup(TextView handle, bool register_new);
// As above, new handles taken while the automatic registration is on.
int window_lookup(TextView handle);
void window_display(int slot);
void show_in_member_slot(int s, bool flag);
void show_in_others_slots(int level, bool flag);
void add_slot_line(TextView piece, int s, bool flag);
// The slots' lines that came while the drawing waits join their recent
// lines (done before those are read or moved).
void settle_slot_lines();
void write_window_line(TextView piece, int w, bool flag);
// The windows' rows wait from here until draw_window_rows, which draws
// each window's newest ones once and ends the waiting.
void defer_window_rows();
void draw_window_rows();
// The unfinished line drawn provisionally (one shown before is taken back
// first); taken back, the band as it would be without it.
void show_provisional_line(TextView text);
void take_back_provisional_line();
// It is shown and still on the screen.
bool provisional_line_on_screen();
void draw_header(int w);
void redraw_window(int w);
void redraw_windows();
void clear_slot(int s);
void clear_member_windows();
// Slot s to the first place, slots 1 .. s - 1 one place down.
void move_slot_first(int s);
// Slot s taken out; the slots behind it close the gap.
void remove_slot(int s);
// The pop-up of the registered members; the chosen slot or 0.
int choose_window(TextView title, int row, int col);
void init_windows();
void layout_toggle();
void restore_layout(int n);

// Functions 37 to 44.
void layout_single();            // 37
void layout_split(int n);        // 38..41: n = 7, 5, 3, 2
void toggle_auto_window();       // 42
void move_window_first();        // 43
void window_menu();              // 44
// The four actions of the "ウインド" menu.
void register_window_member();
void delete_window_member();
void clear_all_windows();
void clear_others_windows();

void windows_reset();
