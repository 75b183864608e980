// Reading the line into the receive ring.
//
// Received bytes are read without waiting; nothing waits on a descriptor
// that has hung up. An own line that needs no answers to what it receives
// (all but telnet) is read into the ring by a thread of its own
// (line_receiver.h), so that its bytes come in while the program works;
// the program then takes in what the thread has put there. A telnet line
// and a shared line are read by the program itself when it looks.
#pragma once
#include "platform/text/char_code.h"

namespace px {

// Reads what the descriptor has now into the ring (with a receiving
// thread: takes in what it has put there).
void fill();
// Takes in what the receiving thread has put in the ring since the last
// look; the count taken.
int take_arrived();
// Once after a read of the program's own has filled the ring while the
// line had more: true, and the caller then tells that nothing is waiting
// (once the ring holds no whole character), so that the program's loop
// over what has come ends and its keys have their turn.
bool take_yield();
// What the receiving thread converts received bytes with: none on a
// Shift-JIS line, whose bytes go into the ring as they are.
char_code::Decoder* receiving_decoder();

}  // namespace px
