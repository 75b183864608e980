// The scroll-back store of 82-byte line records, its view in the upper rows,
// search, and the upper-area mode shared with the file view.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int RECORD_SIZE = 82;      // 2-byte attribute word, then 80 bytes of text
constexpr int RECORD_TEXT = 80;
constexpr int STORE_MIN_LINES = 25;
constexpr int STORE_MAX_LINES = 799; // 799 records is the most one block under 64 KiB holds
constexpr int VIEW_ROWS = 14;        // the view's rows 1..14, the separator on row 15
constexpr int STREAM_ROWS = 21;

// What the upper rows show: the conversation, the scroll-back view or the
// file view.
enum UpperMode { UPPER_NORMAL = 0, UPPER_SCROLLBACK = 1, UPPER_FILE_VIEW = 2 };

struct BackscrollState {
    uint8_t* store_base = nullptr;
    int store_lines = 0;
    int write_pos = 0;      // record indices 0 .. store_lines - 1
    int stored = 0;         // lines stored so far, at most store_lines - 1 (the rest hold the marker or nothing)
    int view_top = 0;
    int view_next = 0;
    int found_pos = 0;
    int backlog_pos = 0;
    UpperMode upper_mode = UPPER_NORMAL;
};
extern BackscrollState backscroll;
inline UpperMode& upper_mode = backscroll.upper_mode;

// Reserves the store from backlog_lines (kept within 25..799); ends the
// program when not even 25 records can be had.
void store_init();
void store_free();
// Keeps one shown piece (padded or cut to 80 bytes) and moves the end marker.
void store_line(uint8_t attribute, TextView text);
void show_store_size();
void redraw_stream();
void draw_separator();
void view_open();
void view_start();
void view_end();
// n steps, then one more per pass while SHIFT is held; from the normal mode
// they only open the view.
void view_back(int n);
void view_forward(int n);
// Searches backwards from the top of the view (or from the newest line);
// ESC stops it. The view is not moved: show_found does that.
bool scrollback_search(TextView text);
void show_found();
Text scrollback_line();
bool backlog_begin();
bool backlog_next(Text& out);

void backscroll_reset();
