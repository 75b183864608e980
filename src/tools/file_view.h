// The file view in the upper rows, file sending, and the functions that act on
// the file view or, without one, on the scroll-back.
#pragma once
#include "foundation/text.h"

struct FileViewState {
    int view_handle = -1;
    int view_lines = 0;
    bool view_at_top = false;
    bool view_from_browser = false;
};
extern FileViewState file_view;

bool view_is_active();
bool open_view(TextView path);
void close_view();
void leave_view();
// Closes the view's file and forgets that it came from the browser (used
// when a layout function takes the upper area back).
void drop_view_file();
// Switches the single stream on before a view opens from the normal mode.
void switch_single_stream_on();

void browse_and_view();    // 14
void send_view_file();     // 15
void view_to_start();      // 16
void view_to_end();        // 17
void view_line_back();     // 18
void view_line_forward();  // 19
void copy_view_line();     // 21
void close_upper_view();   // 22
void show_help_file();     // 29

void file_view_reset();
