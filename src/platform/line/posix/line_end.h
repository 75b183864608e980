// The line end a line sends after each line, as the user sets it.
#pragma once
#include <string>

#include "platform/line/posix/line_state.h"
#include "platform/line/serial.h"

namespace px {

// HARUMO_EOL<port>: the port's line end; unset, CR LF on a network line
// and otherwise: fallback. False with the setting in wrong when it names
// no line end.
bool line_end_setting(int port, Kind kind, serial::LineEnd fallback, serial::LineEnd& end, std::string& wrong);

}  // namespace px
