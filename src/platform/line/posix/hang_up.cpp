#include "platform/line/posix/hang_up.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/line/posix/crash_restore.h"
#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line_reading.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"

namespace px {
namespace {

constexpr int CARRIER_CHECK_MS = 500;

// A connection whose host has gone is let go at once: a host that only
// half-closed it (its end sent, nothing more) is not left waiting for ours
// until the line is closed. So is a command's pty, and with it the command:
// its keeper ends what is left of its session and is reaped once done. The
// descriptor's number stays the line's until then, on /dev/null, so that
// the line is the same closed line as before.
void let_go_of_connection() {
    if (ln.fd < 0 || ln.kind == Kind::device) return;
    sender_stop(0);
    receiver_stop();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && dup3(null, ln.fd, O_CLOEXEC) >= 0) ::close(null);
    else {
        if (null >= 0) ::close(null);
        ::shutdown(ln.fd, SHUT_RDWR);  // at least our end goes
    }
    if (ln.kind == Kind::exec) {
        forget_crash_command();  // its socket is closed next
        exec_end(ln.exec);
    }
}

}  // namespace

void mark_hung() {
    if (ln.hung) return;
    ln.hung = true;
    let_go_of_connection();
}

void watch_own_line() {
    if (ln.fd >= 0 && !ln.hung) {
        sender_pump();
        // A far end that refuses what is sent has gone; with a reading
        // thread, that thread sees the end itself, after the last bytes.
        if (!receiver_on() && sender_failed()) mark_hung();
    }
    if (ln.fd >= 0 && ln.watch_carrier && !ln.hung) {
        long long now = dos::ticks_ms();
        if (now - ln.carrier_checked >= CARRIER_CHECK_MS) {
            ln.carrier_checked = now;
            int bits = 0;
            if (ioctl(ln.fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) mark_hung();
        }
    }
    watch_command();
}

// A command that has ended is a hang-up, even when something it started
// still holds its pty (its keeper ends that).
void watch_command() {
    if (ln.fd < 0 || ln.exec.keeper <= 0 || ln.exec.ended) return;
    long long now = dos::ticks_ms();
    if (now - ln.command_checked < CARRIER_CHECK_MS) return;
    ln.command_checked = now;
    if (!exec_ended(ln.exec)) return;
    if (receiver_on()) take_arrived();  // what the command wrote last is kept
    mark_hung();
}

}  // namespace px

namespace serial {

using namespace px;

bool hung_up() { return ln.hung; }

bool take_hangup_notice() {
    if (!ln.hung || ln.notice_given) return false;
    ln.notice_given = true;
    return true;
}

}  // namespace serial
