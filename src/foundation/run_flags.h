// The flags of a run that every layer reads: the end of the program asked
// for, the program's own directory and the offline test mode.
#pragma once
#include "foundation/text.h"

struct RunFlags {
    bool exit_requested = false;
    Field<80> program_dir;        // ends in "\"
    bool offline_test = false;    // the /F option
};
extern RunFlags run_flags;

inline bool& offline_test = run_flags.offline_test;

void run_flags_reset();
