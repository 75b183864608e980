/*
 * Keeps the run's flags and resets them in place, so references into them stay bound.
 */
#include "foundation/run_flags.h"

RunFlags run_flags;

void run_flags_reset() { run_flags = RunFlags{}; }
