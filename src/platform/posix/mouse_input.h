// What the mouse service takes from the key decoder and gives the session.
#pragma once
#include <string>

namespace px {

// A mouse report from the terminal: button code as the SGR form gives it,
// 1-based text column and row, press (true) or release.
void mouse_report(int button, int col, int row, bool press, long long now_ms);
// Counts the reports that moved the pointer to another cell or pressed or
// let go a button: the input wait ends when it changes, so that the screen
// follows the pointer at once.
unsigned mouse_changes();
// When a button held down next reports a hold (ms of dos::ticks_ms); -1
// when no button is down.
long long mouse_hold_due();
// The terminal modes the mouse needs now ("" when the service is stopped).
std::string mouse_modes_on();
constexpr const char* MOUSE_MODES_OFF = "\x1b[?1003l\x1b[?1002l\x1b[?1000l\x1b[?1006l";
// Forgets the mouse state (tests).
void mouse_reset();

}  // namespace px
