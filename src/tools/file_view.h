// The file view in the upper rows, file sending, and the functions that act on
// the file view or, without one, on the scroll-back.
//
// The view file has a handle of its own and a small reader that takes lines
// forwards and backwards from a position that always stands at the start of
// a line (or at the end of the text). The page shown starts at page_top.
#pragma once
#include "foundation/text.h"

constexpr int VIEW_LINE_MAX = 1024;   // bytes of a file line that are kept
constexpr int VIEW_WIDTH = 79;        // display columns of a shown line
constexpr int VIEW_BLOCK = 4096;      // bytes the reader fetches at a time

struct FileViewState {
    int view_handle = -1;
    long view_end = 0;        // the end of the file's text (trailing end-of-file marks left out)
    long view_pos = 0;        // the reader's position
    long page_top = 0;        // the start of the first shown line
    int view_lines = 0;       // lines shown, 0 .. 14
    bool view_from_browser = false;
    Field<VIEW_LINE_MAX> view_line;   // the line read last, without its line end
    char view_block[VIEW_BLOCK] = {};
    long block_start = 0;
    int block_len = 0;
};
extern FileViewState file_view;

bool view_is_active();
// Opens the file and shows its start in the view; false, with nothing
// changed, when it cannot be opened or is not text.
bool open_view(TextView path);
void close_view();
void leave_view();
// Closes the view's file and forgets that it came from the browser (used
// when a layout function takes the upper area back).
void drop_view_file();
// Switches the single stream on before a view opens from the normal mode.
void switch_single_stream_on();

// At most 10 of the first 100 characters are control characters other than
// tab, line feed, vertical tab, form feed and carriage return. Reads the
// open file from its start.
bool is_text_file(int handle);

// The reader, for the search.
// Reads the line at the position into view_line and moves past it; false
// at the end of the text.
bool view_read_forward();
// Reads the line before the position into view_line and moves to its start;
// false at the start of the file.
bool view_read_back();
void view_to_page_top();
void view_to_page_end();
// Shows up to 14 lines from the position on rows 1 to 14.
void show_view_page();

// n single-line steps back or forward, more while SHIFT is held (the mouse
// takes twelve).
void view_file_back(int steps);
void view_file_forward(int steps);

void browse_and_view();    // 14
void send_view_file();     // 15
void view_to_start();      // 16
void view_to_end();        // 17
void view_line_back();     // 18
void view_line_forward();  // 19
// 16 and 17: the view's start, or its end, the other one when shifted.
void view_to_edge(bool to_end);
// 18 and 19: one line back or forward; from the normal mode the single
// stream is switched on and the scroll-back view opened.
void view_line_step(bool back);
void copy_view_line();     // 21
void close_upper_view();   // 22
// steps lines back or forward in the view shown, or the scroll-back view
// opened on the single stream when none is (the mouse takes twelve).
void upper_view_steps(bool back, int steps);
void show_help_file();     // 29

void file_view_reset();
