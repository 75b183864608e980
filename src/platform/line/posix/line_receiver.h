// The receiver of an own line: a thread of its own reads the descriptor
// into the line's receive ring as bytes come, as a port's receive interrupt
// would, while the program works on what came before. The program takes
// bytes off the ring at its own pace; when the ring is full the thread
// waits for room (and the line's own buffers then fill, as before).
//
// One thread reads, one takes: the counts of bytes put in and taken off
// only ever grow, and each side writes one of them.
#pragma once
#include <cstdint>

#include "platform/text/char_code.h"

namespace px {

// Starts reading fd into ring (size bytes, empty) on a thread; false when
// no thread could be started (the line is then read without one). With a
// decoder, the bytes read are converted by it on their way into the ring
// (the thread then has it to itself until it stops).
bool receiver_start(int fd, uint8_t* ring, int size, char_code::Decoder* decoder = nullptr);
// Stops the thread and waits for it; the descriptor stays open.
void receiver_stop();
bool receiver_on();

// The bytes put in the ring since the start: those up to it may be read.
uint64_t receiver_arrived();
// The program has taken this many bytes off the ring in all: their room
// may be filled again.
void receiver_taken(uint64_t total);
// The descriptor gave its end (end of file, an error, a hang-up): nothing
// comes after what has arrived.
bool receiver_ended();

// Whether the peer is seen gone at the descriptor now (it has hung up and
// holds nothing more); then waits, briefly, until the thread has taken its
// last bytes in and ended. True once the receiver has ended.
bool receiver_sees_end();

// Before the program blocks in poll(): the descriptor to watch, readable
// once bytes beyond seen have arrived or the end came (at once when they
// already have).
int receiver_wait_fd(uint64_t seen);
// After poll() returned: the wait is over, its notice taken.
void receiver_waited();

}  // namespace px
