/*
 * Keeps the single line record, lends out its telnet state and puts the line's settings back to
 * their defaults.
 */
#include "platform/line/posix/line_state.h"

#include "platform/line/posix/line.h"
#include "platform/line/posix/receive_ring.h"

namespace px {

Line ln;

// A connection still being made counts too, before fd is set.
const TelnetState* line_telnet() {
    return ln.kind == Kind::telnet && (ln.fd >= 0 || ln.connecting) ? &ln.telnet : nullptr;
}

void line_reset() {
    serial::module_close();
    ln.streaming_until = 0;
    // Only forgotten here, not closed: the descriptor is shared.
    ln.shared_fd = -1;
    ln.send_for = ln.send_fd = -1;
    ln.port = 0;
    ln.speed = 1200;
    ln.cr_only = false;
    ln.line_end = serial::LineEnd::cr;
    ln.hung = false;
    ln.notice_given = false;
    ln.want_host_echo = false;
    ln.connect_notice = nullptr;
    ln.code = char_code::Code::sjis;
    ln.failure.clear();
    ln.sent = CodedLine{};
    ring_clear();
}

}  // namespace px
