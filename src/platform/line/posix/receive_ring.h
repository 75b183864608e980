// The receive ring of the line: received bytes, in Shift-JIS, waiting for
// the program to take them. Without a receiving thread the program reads
// into it itself (line_reading.h); with one, the thread fills it and the
// program takes in what the thread has put there.
#pragma once
#include <cstddef>
#include <cstdint>

namespace px {

uint8_t ring_peek(int i);
// Takes the first byte off.
uint8_t ring_pop();
void ring_push(uint8_t b);
// Received bytes into the ring, converted to Shift-JIS by the line's decoder.
void ring_push_decoded(const char* p, size_t n);
// Forgets what the ring holds.
void ring_clear();
// The ring holds a whole character: a byte, or two when the first is a
// lead byte.
bool whole_char_held();
// The receiving thread may fill again what the program took off.
void give_back_room();

}  // namespace px
