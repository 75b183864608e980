// What the line offers the keyboard service's wait: the descriptor to watch
// and the reading of what arrived.
#pragma once

#include "platform/line/serial.h"

struct stat;

namespace px {

struct TelnetState;
// The telnet state of the own line while it is a telnet line (connected
// or being connected), else none.
const TelnetState* line_telnet();

// The descriptor of the open line to poll for received bytes, -1 when no
// line is open or it has hung up.
int line_watch_fd();
// Reads what the watched descriptor has after poll() reported revents;
// true when bytes arrived.
bool line_ready(short revents);
// An own line is flooding: a big read came a moment ago, and more is on
// its way. Its wait then goes in short steps and leaves the terminal to be
// looked at between them.
bool line_streaming();
// Received input is waiting: on an own line a whole character (a lead byte
// waits for its trail byte), on a shared line any byte.
bool line_has_input();
// Async-signal-safe, for the crash handlers: puts an own line's modes back
// and removes its lock file, as prepared when the line was opened.
void line_emergency_restore();
// The file the line of a port is, when HARUMO_PORT<port> is set and names
// one: the descriptor's for "fd:N", the device's for a path. False for a
// network or command line, an unset port, or one that cannot be looked at.
bool line_setting_file(int port, struct stat& st);
// Forgets the line state entirely (tests).
void line_reset();

}  // namespace px
