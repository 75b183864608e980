// The own lines that are not a device: "telnet:" and "tcp:" connect to a
// host, "exec:" runs a command on a pty of its own.
#pragma once
#include <string>

#include "platform/line/posix/line_state.h"

namespace px {

// Opening a line that is not a device: the descriptor, CONNECTING while a
// thread makes the connection, or -1 with the reason in the I/O error text.
constexpr int CONNECTING = -2;
int open_other(const std::string& setting, Kind kind);
// Starts using the descriptor of a line that is not a device.
void take_other(int fd, Kind kind, const std::string& setting);
// A connection being made: once its thread is done, the line is connected
// or has failed. True while it is still being made.
bool still_connecting();

}  // namespace px
