#include "platform/line/posix/crash_restore.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_state.h"

namespace px {
namespace {

struct CrashRestore {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    bool have_termios = false;
    struct termios saved {};
    char lock_file[4096] = {};
    int exec_control = -1;
};
CrashRestore crash;

}  // namespace

void arm_crash_restore() {
    crash.armed = 0;
    crash.fd = ln.fd;
    crash.have_termios = ln.have_termios;
    crash.saved = ln.saved;
    crash.exec_control = ln.exec.control;
    crash.lock_file[0] = 0;
    if (ln.lock_file.size() < sizeof crash.lock_file)
        std::memcpy(crash.lock_file, ln.lock_file.c_str(), ln.lock_file.size() + 1);
    crash.armed = 1;
}

void disarm_crash_restore() { crash.armed = 0; }

void forget_crash_command() { crash.exec_control = -1; }

void line_emergency_restore() {
    if (!crash.armed) return;
    crash.armed = 0;
    if (crash.have_termios) tcsetattr(crash.fd, TCSANOW, &crash.saved);
    if (crash.lock_file[0]) unlink(crash.lock_file);
    exec_end_now(crash.exec_control);
}

}  // namespace px
