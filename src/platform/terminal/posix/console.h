// Console text written while the screen is held waits here until the
// terminal is the user's again.
#pragma once

namespace px {

// Writes the waiting console text (the screen has just been given back).
void flush_console();
// Drops it (tests).
void console_reset();

}  // namespace px
