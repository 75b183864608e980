// Changes to the cell model drawn from a source of bytes (a fuzzer's input,
// or a seeded random series): text of any bytes, characters of every width
// class and kind, attributes, scrolls of bands, partial rows, clears, saved
// rows put back, the cursor moved, shown and hidden.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/terminal/screen.h"

namespace term {

struct CellChanges {
    // The next byte of the source; 0 once it is used up.
    std::function<uint8_t()> next;
    scr::SavedRow saved{};

    // Makes one change; false when the byte drawn asks for a frame instead.
    bool apply();
};

}  // namespace term
