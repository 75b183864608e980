// The numbered functions as the input line runs them.
#pragma once

// Runs numbered function f (1..F_LAST) as the input line does (key mode 0).
void run_numbered_function(int f);
