// What HARUMO_PORT<n> names for a port.
//
// A device path is opened by the program as its own line (the serial
// module); "fd:N" is a shared line, a descriptor the parent left open, used
// through the BIOS calls exactly as found and left open at the end. Unset:
// /dev/ttyS<n>. Three more forms are lines of the program's own that are
// not a device: "telnet:HOST:PORT" and "tcp:HOST:PORT" connect (with and
// without the telnet protocol), "exec:COMMAND" runs a command on a pty
// whose master side is the line. Only what the user set there is ever
// connected to or run.
#pragma once
#include <string>

#include "platform/line/posix/line_state.h"

namespace px {

// The setting of the port, or the device a port has when it is unset.
std::string port_setting(int port);
// "fd:N" gives N; -1 for anything else.
int shared_fd_of(const std::string& setting);
Kind kind_of(const std::string& setting);

}  // namespace px
