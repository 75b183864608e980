// The wall clock's second, as the time of day reads it: the key wait that
// sleeps until the next second asks here how far it is, so that the time
// of day it wakes to is already the new second.
#pragma once

namespace px {

// Milliseconds from now to the start of the next second of the wall
// clock, 1 to 1000.
int ms_to_next_second();

}  // namespace px
