// What the keyboard service offers the rest of the posix backend: reading
// the terminal, the start-up queries' replies, and the guard against loops
// that only ask "anything there?".
#pragma once
#include <cstdint>
#include <string_view>

namespace px {

// Reads what the terminal has sent, without waiting, and decodes it.
void pump_terminal();
// Decodes bytes as if read from the terminal at the given time.
void feed_input(std::string_view bytes, long long now_ms);
// Lets a lone ESC through once its escape time has passed.
void input_tick(long long now_ms);
// When input_tick should next run; -1 when nothing is pending.
long long input_deadline();
// Forgets every queued key, the modifier state and the decoder state.
void input_reset();

// The keypad mode the programmed keys want ("" for the terminal's own):
// the application keypad, in which keypad Enter is ESC O M. tmux sends it
// as LF otherwise, which is Ctrl+J as well.
const char* keypad_mode_on();

// The terminal's replies to the start-up queries.
struct TermReplies {
    int reports = 0;
    int report_row[4] = {}, report_col[4] = {};
    bool kitty = false;
    bool device_attrs = false;
};
TermReplies& term_replies();

// Characters typed that have no Shift-JIS form (dropped with the bell).
int dropped_characters();

// A check that found nothing to do. Loops that ask again and again without
// waiting get a short sleep after a while, woken early by input.
void idle_check();
// Input arrived or the program waited: the next checks are not idle.
void note_activity();

// Whether the terminal is read at all (a session is on and the screen is not
// lent to a command).
bool terminal_readable();

}  // namespace px
