// Key definitions from CHAT3.KEY and the dispatch of non-text keys to the
// numbered functions.
#pragma once
#include "screen/key_table.h"

// Reads CHAT3.KEY from program_dir; every error ends the program.
void load_key_definitions();
// Works on last_key (screen/key_reader.h): runs the function of its slot and
// sets last_key to 0, or leaves the key for the caller. In a menu (key mode
// 2) a bound key runs nothing: the result is what its function means there
// (1 next page, 2 previous page, 3 up, 4 down, 5 choose, 12 cancel), 0 for
// every other key and in the other key modes.
int dispatch_key();
int run_function(int slot);
