// What the line offers the keyboard service's wait: the descriptor to watch
// and the reading of what arrived.
#pragma once

namespace px {

// The descriptor of the open line to poll for received bytes, -1 when no
// line is open or it has hung up.
int line_watch_fd();
// Reads what the watched descriptor has after poll() reported revents;
// true when bytes arrived.
bool line_ready(short revents);
// A received byte is waiting in the line's buffer.
bool line_has_byte();
// Forgets the line state entirely (tests).
void line_reset();

}  // namespace px
