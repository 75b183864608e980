// Turns the cell model into terminal output, by difference with what the
// terminal is known to show. Writes into a string so that tests can look at
// the bytes; the caller sends them with one write.
#pragma once
#include <cstdint>
#include <string>

namespace px {

// How the terminal draws characters of East Asian ambiguous width.
enum class Width : uint8_t { unknown, narrow, wide };

struct RenderTarget {
    int rows = 25;  // rows of the terminal that are shown (24 or 25 used)
    int cols = 80;
    Width ambiguous = Width::unknown;  // symbols, Greek, Cyrillic, ...
    Width box = Width::unknown;        // box drawing (U+2500..U+257F)
};

// Frames are wrapped in synchronized updates (HARUMO_SYNC set, not "0").
bool synchronized_updates_wanted();

// Forgets what the terminal shows: the next frame clears it and repaints.
void render_reset(const RenderTarget& target);
// Appends one frame (nothing when nothing changed) and clears the damage.
void render_frame(std::string& out);

}  // namespace px
