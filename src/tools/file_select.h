// File and path prompts and the file browser.
#pragma once
#include "foundation/text.h"

struct FileSelectState {
    Field<80> path_prompt_text;
    Field<80> browse_dir;
    int browse_last = 1;
    bool browse_started = false;   // browse_dir holds a directory of this run
    bool browse_is_dir[81] = {};   // per menu item, 1..80
    Field<12> browse_names[81];    // the entry's name as the directory search gave it
};
extern FileSelectState file_select;

struct AskResult {
    Text text;
    bool accepted;
};
// A prompt for an existing file; the default extension has its point (".SEL").
AskResult ask_file_name(TextView title, TextView initial, TextView default_extension);
// A prompt for a directory; an accepted path is empty or ends in "\" or ":".
AskResult ask_path(TextView title, TextView initial);
// The browser at the given pop-up position; the chosen file's full path.
AskResult file_browser(int row, int col);

// A directory path as the system takes it: at most 63 bytes, an optional
// drive, then components ".", ".." or 8.3 names, each ended by "\".
bool valid_dos_path(TextView path);

void file_select_reset();
