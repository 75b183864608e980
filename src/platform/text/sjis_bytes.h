// The bytes of a Shift-JIS (CP932) character, the one definition every
// layer uses: a lead byte (81h-9Fh or E0h-FFh) starts a double-byte
// character, whose second byte is a trail byte (40h-FCh but 7Fh) when the
// character is well formed.
#pragma once
#include <cstdint>

// The lowest byte that can follow a lead byte in a double-byte character.
// Received text pairs a lead byte with any byte from here up, well formed
// or not: what a lead byte starts is never split.
constexpr uint8_t TRAIL_MIN = 0x40;

constexpr bool is_lead_byte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }
constexpr bool is_trail_byte(uint8_t b) { return b >= TRAIL_MIN && b <= 0xFC && b != 0x7F; }
