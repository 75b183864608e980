// The two early ways out of the program: the abort path, which shows its
// message on the console once the shut-down has run, and the restart of the
// main loop after a disk error. Both unwind with an exception caught at
// program entry and at the main loop; neither returns.
#pragma once
#include "foundation/text.h"

// Thrown by abort_with_message and by a normal end that must leave at once
// (the usage text); caught at program entry.
struct ProgramEnd {
    int exit_code;
};
// Thrown by resume_after_disk_error; caught by the main loop's runner.
struct DiskErrorResume {};

// What must run before the abort message reaches the console: the program's
// shut-down, which the start-up registers. Not set, nothing runs.
struct ProgramEndHooks {
    void (*before_abort)() = [] {};
};
extern ProgramEndHooks program_end_hooks;

[[noreturn]] void abort_with_message(TextView text);
[[noreturn]] void resume_after_disk_error();
