// The local echo of sent lines: the user's setting, and otherwise what a
// telnet host has agreed to.
#include "platform/line/posix/local_echo.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/telnet.h"
#include "platform/line/serial.h"
#include "platform/text/cp932.h"

namespace px {

bool local_echo_setting(int port, int& value, std::string& wrong) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_LOCAL_ECHO%d", port);
    const char* v = std::getenv(name);
    value = -1;
    if (!v || !*v) return true;
    if (std::strcmp(v, "0") == 0 || std::strcmp(v, "1") == 0) {
        value = *v - '0';
        return true;
    }
    wrong = std::string(name) + "=" + v;
    return false;
}

bool local_echo_setting_ok(int port) {
    int value = 0;
    std::string wrong;
    if (local_echo_setting(port, value, wrong)) return true;
    // As the user wrote it, as far as it is plain ASCII, and short enough
    // for the box.
    std::string shown;
    for (char c : wrong) shown += (c >= ' ' && c <= '~') ? c : '?';
    if (shown.size() > 32) shown = shown.substr(0, 31) + "~";
    dos::set_io_error(cp932::from_utf8(shown + " は 0 か 1 です (ローカルエコー)"));
    return false;
}

}  // namespace px

namespace serial {

bool module_wants_local_echo(int port) {
    const px::TelnetState* telnet = px::line_telnet();
    // A host that echoes shows the line itself.
    if (telnet && telnet->him[px::telnet_code::OPT_ECHO].on()) return false;
    int value = -1;
    std::string wrong;
    if (px::local_echo_setting(port, value, wrong) && value >= 0) return value == 1;
    return telnet != nullptr;
}

}  // namespace serial
