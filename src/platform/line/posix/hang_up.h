// The line's far end gone: a hang-up seen, told once, and what goes with it.
#pragma once

namespace px {

// The peer has gone: the line is hung up from now on, and a connection or
// a command is let go of at once.
void mark_hung();
// Now and then: whether the carrier of an own line is still there, the
// far end still takes what is sent, and the command of an exec line still
// runs.
void watch_own_line();
// Now and then: whether the command of an exec line still runs.
void watch_command();

}  // namespace px
