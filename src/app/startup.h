// Start-up, the main loop, shut-down and the two early ways out: the abort
// path and the restart after a disk error.
#pragma once
#include <string>

#include "foundation/text.h"

struct StartupState {
    bool exit_requested = false;
    Field<80> program_dir;        // ends in "\"
    char start_drive = 0;
    Field<80> start_directory;
    int exit_code = 0;
    // how far start-up got, so that shut_down undoes only what ran
    bool keys_saved = false;
};
extern StartupState startup;

// Thrown by abort_with_message and by a normal end that must leave at once
// (the usage text); caught at program entry.
struct ProgramEnd {
    int exit_code;
};
// Thrown by resume_after_disk_error; caught by the main loop's runner.
struct DiskErrorResume {};

// Runs the whole program: start-up, main loop, shut-down. Returns the exit
// code. Everything below it ends by throwing, never by exit().
int run_program();

void main_loop();
// The prompt at row 22: "入力" (reversed while the alternate line is used) and "＞".
void draw_prompt();
void shut_down();
[[noreturn]] void abort_with_message(TextView text);
[[noreturn]] void resume_after_disk_error();

// Test support.
void startup_reset();
