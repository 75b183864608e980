// Loading CHAT.ENV into the environment record, its defaults and saving it.
#pragma once
#include "foundation/settings.h"

// One program per settings directory: a second one, started on the
// directory of a running one, would overwrite its settings, its history and
// its log lines, so it ends at once (abort_with_message). Called once the
// command line has named the directory, before anything is read from it.
void claim_environment_dir();
void load_environment();
void apply_defaults();
void save_environment();

void environment_reset();
