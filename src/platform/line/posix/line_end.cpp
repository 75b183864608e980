/*
 * Picks a port's line end: a default from the kind of line, which an environment setting, in upper
 * or lower case, then overrides.
 */
#include "platform/line/posix/line_end.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/line/posix/port_setting.h"

namespace px {

bool line_end_setting(int port, Kind kind, serial::LineEnd fallback, serial::LineEnd& end, std::string& wrong) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_EOL%d", port);
    const char* v = std::getenv(name);
    // Assigned before the setting is looked at, so end holds the default even when false is
    // returned.
    end = kind == Kind::telnet || kind == Kind::tcp ? serial::LineEnd::crlf : fallback;
    if (!v || !*v) return true;
    if (strcasecmp(v, "cr") == 0) end = serial::LineEnd::cr;
    else if (strcasecmp(v, "crlf") == 0) end = serial::LineEnd::crlf;
    else if (strcasecmp(v, "lf") == 0) end = serial::LineEnd::lf;
    else {
        wrong = std::string(name) + "=" + v;
        return false;
    }
    return true;
}

}  // namespace px

namespace serial {

LineEnd module_line_end(int port) {
    LineEnd end;
    std::string wrong;
    const std::string setting = px::port_setting(port);
    // A wrong setting gives CR even on a network line, where end already holds CR LF; the text in
    // wrong is dropped.
    if (!px::line_end_setting(port, px::kind_of(setting), LineEnd::cr, end, wrong)) return LineEnd::cr;
    return end;
}

}  // namespace serial
