/*
 * Puts the program back to a known start before an input, checks the screen model cell by cell,
 * and ends a run through one failure path that prints the broken rule to stderr. The screen check
 * stops at the first bad cell and reports it with a dump of the simulation.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>

#include "app/environment.h"
#include "app/startup.h"
#include "foundation/run_flags.h"
#include "foundation/text.h"
#include "platform/terminal/screen.h"
#include "support/sim_fixture.h"

void fuzz_fail(std::string_view what, std::string_view detail) {
    // The lengths are passed explicitly because a string_view need not end in a null.
    std::fprintf(stderr, "\n==== rule broken: %.*s\n%.*s\n", (int)what.size(), what.data(), (int)detail.size(),
                 detail.data());
    std::abort();
}

void fuzz_begin() {
    reset_everything();
    run_flags.program_dir.set("C:\\HARUMO\\");
    environment_state.env_dir.set("C:\\HARUMO\\");
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

namespace {

// The cell is a character the screen can hold: no control code, a
// double-byte character with both halves in place.
bool cell_sound(int r, int c) {
    const scr::Cell& x = scr::cell(r, c);
    if (x.half == 0) return x.ch >= 0x20 && x.ch <= 0xFF;
    if (!is_lead_byte((uint8_t)(x.ch >> 8)) || (x.ch & 0xFF) < 0x20) return false;
    // A character in columns 5 and 6 needs the same code in both cells, with half 1 then half 2.
    // The column test comes first so that no cell beyond the row is read.
    if (x.half == 1) return c < scr::COLS && scr::cell(r, c + 1).half == 2 && scr::cell(r, c + 1).ch == x.ch;
    return x.half == 2 && c > 1 && scr::cell(r, c - 1).half == 1 && scr::cell(r, c - 1).ch == x.ch;
}

}  // namespace

void require_clean_screen(std::string_view context) {
    for (int r = 1; r <= scr::ROWS; ++r)
        for (int c = 1; c <= scr::COLS; ++c)
            if (!cell_sound(r, c))
                fuzz_fail("a sound screen cell", std::string(context) + ": row " + std::to_string(r) + " column " +
                                                     std::to_string(c) + " code " + std::to_string(scr::cell(r, c).ch) +
                                                     "\n" + sim::dump());
}
