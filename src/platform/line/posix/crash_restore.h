// What a crash handler puts back for an own line: prepared while the line
// is opened, used with async-signal-safe calls only (line_emergency_restore).
#pragma once

namespace px {

// Takes down what the open own line needs put back: its modes, its lock
// file, its command's keeper.
void arm_crash_restore();
// The line is closed: nothing is to be put back.
void disarm_crash_restore();
// The command's keeper has been asked to end its session already.
void forget_crash_command();

}  // namespace px
