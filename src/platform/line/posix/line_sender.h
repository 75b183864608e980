// The sender of an own line: what the program sends waits in a bounded
// queue and a thread of its own writes it to the descriptor as the line has
// room, as a port's transmit interrupt would. Nothing the program sends
// ever waits for the far end to read: a queue without room refuses the
// bytes, and the caller decides what that means (an answer the far end
// never reads is let go; a typed line is given back to the user).
//
// The counts of bytes put in and written only ever grow, so a caller can
// tell when the bytes it put have left.
#pragma once
#include <cstdint>
#include <string_view>

namespace px {

// The most bytes the queue holds.
constexpr int SEND_QUEUE_BYTES = 16384;

// Starts writing to fd (left open at the end). Without a thread the queue
// is written by sender_pump, from the program's own waits.
void sender_start(int fd);
// Waits at most ms for what is queued to leave, then stops; what has not
// left by then is dropped.
void sender_stop(int ms);
bool sender_on();

// Queues the bytes, whole or not at all: false when the queue has no room
// for them now (or the line has failed).
bool sender_put(std::string_view bytes);
// As sender_put, waiting at most ms for the room.
bool sender_put_within(std::string_view bytes, int ms);
// The bytes put in so far, in all.
uint64_t sender_put_total();
// Waits at most ms until the bytes up to total (a put total) have been
// written; true once they have.
bool sender_wait_written(uint64_t total, int ms);
// Takes the bytes put after the total from off the queue again, when none
// of them has been written yet; true when it did.
bool sender_take_back(uint64_t from);
// The descriptor refused a write for good: the far end has gone.
bool sender_failed();
// Writes what the descriptor takes now (only needed without a thread).
void sender_pump();

}  // namespace px
