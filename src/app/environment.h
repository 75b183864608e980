// Loading CHAT.ENV into the environment record, its defaults and saving it.
#pragma once
#include "foundation/settings.h"

// One program per settings directory: a second one, started on the
// directory of a running one, would overwrite its settings, its history and
// its log lines, so it ends at once (abort_with_message). Called once the
// command line has named the directory, before anything is read from it.
void claim_environment_dir();
void load_environment();
// The settings directory as the command line left it: a relative host
// path, one that does not exist, is no directory or cannot be read ends the
// program (abort_with_message) naming it and why; one that cannot be
// written is said by warn_environment_dir, at the start, and the save at
// the end then fails.
void check_environment_dir();
void warn_environment_dir();
// The settings could not be saved: the run does not end in success.
bool environment_save_failed();
void apply_defaults();
void save_environment();

void environment_reset();
