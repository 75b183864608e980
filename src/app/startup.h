// Start-up, shut-down and the two early ways out: the abort path and the
// restart of the main loop after a disk error.
#pragma once
#include <string>

#include "foundation/program_end.h"
#include "foundation/run_flags.h"
#include "foundation/text.h"

struct StartupState {
    char start_drive = 0;
    Field<80> start_directory;
    // how far start-up got, so that shut_down undoes only what ran
    bool keys_saved = false;
};
extern StartupState startup;

// Runs the whole program: start-up, main loop, shut-down. Returns the exit
// code. Everything below it ends by throwing, never by exit().
int run_program();

void shut_down();
// The shut-down an abort runs before its message (once).
void shut_down_before_abort();

// Test support.
void startup_reset();
