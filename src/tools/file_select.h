// File and path prompts and the file browser.
#pragma once
#include "foundation/text.h"

struct FileSelectState {
    Field<80> path_prompt_text;
    Field<80> browse_dir;
    int browse_last = 1;
    bool browse_is_dir[81] = {};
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

void file_select_reset();
