// The platform's own start and end: taking the terminal (or the test rig),
// giving it back, and outside requests to stop.
#pragma once
#include <string>

namespace plat {

// Records the process's arguments; changes nothing else. Called first.
void init(int argc, char** argv);

// The first command-line argument holding a character that has no
// Shift-JIS form, in Shift-JIS with that character written as "<U+XXXX>";
// empty when every argument has a Shift-JIS form.
std::string unconvertible_argument();

// Takes the screen and keyboard. False, with the reason in *why (Shift-JIS),
// when the program cannot run here (for example a terminal that is too
// small); nothing has been changed then.
bool start(std::string* why);

// Gives the screen back (the terminal as it was found). Safe to call twice.
// Console output after this goes straight to the user.
void release_screen();

// Set when the program was asked from outside to end (SIGTERM, SIGHUP):
// the main loop then ends through the normal shut-down.
bool stop_requested();

// Set when Ctrl+C or Ctrl+Break was seen (recorded, never acted on).
bool break_seen();

}  // namespace plat
