// What the mouse service takes from the key decoder and gives the session.
#pragma once
#include <string>

namespace px {

// A mouse report from the terminal: button code as the SGR form gives it,
// 1-based text column and row, press (true) or release.
void mouse_report(int button, int col, int row, bool press, long long now_ms);
// Whether reports moved the pointer to another cell, or pressed or let go
// a button, since the position was last read: the input wait ends for
// them, so that the screen follows the pointer at once. True once for the
// same changes, so that a loop that never reads the mouse does not spin.
bool mouse_news();
// When a button held down next reports a hold (ms of dos::ticks_ms); -1
// when no button is down.
long long mouse_hold_due();
// The terminal modes the mouse needs now ("" when the service is stopped).
std::string mouse_modes_on();
constexpr const char* MOUSE_MODES_OFF = "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
// Forgets the mouse state (tests).
void mouse_reset();

}  // namespace px
