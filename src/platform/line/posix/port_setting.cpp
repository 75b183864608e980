/*
 * Reads a port's setting from the environment, afresh on each call, and sorts it by its prefix.
 */
#include "platform/line/posix/port_setting.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "platform/line/posix/line.h"

namespace px {

std::string port_setting(int port) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_PORT%d", port);
    const char* v = std::getenv(name);
    // A variable set to nothing counts as unset: port 1 then gives "/dev/ttyS1".
    if (v && *v) return v;
    std::snprintf(name, sizeof name, "/dev/ttyS%d", port);
    return name;
}

int shared_fd_of(const std::string& setting) {
    if (setting.compare(0, 3, "fd:") != 0 || setting.size() == 3) return -1;
    int n = 0;
    for (size_t i = 3; i < setting.size(); ++i) {
        // Tested before multiplying, so n grows to 1000009 at most and cannot overflow.
        if (setting[i] < '0' || setting[i] > '9' || n > 100000) return -1;
        n = n * 10 + (setting[i] - '0');
    }
    return n;
}

Kind kind_of(const std::string& setting) {
    if (setting.compare(0, 7, "telnet:") == 0) return Kind::telnet;
    if (setting.compare(0, 4, "tcp:") == 0) return Kind::tcp;
    if (setting.compare(0, 5, "exec:") == 0) return Kind::exec;
    // Whatever has no known prefix lands here, "fd:3" included, so callers test shared_fd_of
    // separately.
    return Kind::device;
}

bool line_setting_file(int port, struct stat& st) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_PORT%d", port);
    const char* set = std::getenv(name);
    if (!set || !*set) return false;
    const std::string setting = set;
    if (int fd = shared_fd_of(setting); fd >= 0) return fstat(fd, &st) == 0;
    // A malformed "fd:x" is refused here, as kind_of would take it for a device path.
    if (setting.compare(0, 3, "fd:") == 0 || kind_of(setting) != Kind::device) return false;
    return stat(setting.c_str(), &st) == 0;
}

}  // namespace px
