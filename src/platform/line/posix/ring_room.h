// The room a read needs in the receive ring, for the program's reads and
// the receiving thread's alike.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/text/char_code.h"

namespace px {

// How many received bytes may be read when free bytes of the ring are
// free: as many on a Shift-JIS line, whose bytes go in as they are; in
// another code what they make may be more than they are (decode_room), and
// with less free than one byte may make, none.
constexpr size_t readable_into(uint64_t free, bool decoding) {
    if (!decoding) return (size_t)free;
    return free >= char_code::decode_room(1) ? (size_t)(free / 2 - 4) : 0;
}

}  // namespace px
