// Whether the program shows the lines it sends itself, as the user sets it
// for a port.
#pragma once
#include <string>

namespace px {

// HARUMO_LOCAL_ECHO<port>: 1 on, 0 off, -1 when not set; false with the
// setting in wrong when it is neither.
bool local_echo_setting(int port, int& value, std::string& wrong);
// False when the port's setting is wrong, with the reason in the I/O error
// text (for the box that tells why the line did not open).
bool local_echo_setting_ok(int port);

}  // namespace px
