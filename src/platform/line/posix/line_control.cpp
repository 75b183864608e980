// What goes on the line outside a line of text: one control byte the user
// sends at once, and a BREAK, each as the kind of line has it.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/port_setting.h"
#include "platform/line/posix/telnet.h"
#include "platform/line/serial.h"

namespace px {
namespace {

// The telnet command "break" (RFC 854): the attention key of the far
// end's terminal, which the server gives its program as that program
// takes a break.
constexpr uint8_t TELNET_BRK = 243;
// What was queued before a BREAK has this long to leave first: the break
// comes after it, as it would on a wire.
constexpr int BREAK_DRAIN_MS = 3000;

bool own_line_usable() { return ln.fd >= 0 && !ln.hung && !ln.connecting; }

// The majors of pty slaves (Unix 98, and the old BSD ones): their driver
// has no break to send, and tcsendbreak only pretends to.
constexpr unsigned PTY_SLAVE_MAJOR_FIRST = 136, PTY_SLAVE_MAJOR_LAST = 143, BSD_PTY_SLAVE_MAJOR = 3;

bool is_pty(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    const unsigned m = major(st.st_rdev);
    return (m >= PTY_SLAVE_MAJOR_FIRST && m <= PTY_SLAVE_MAJOR_LAST) || m == BSD_PTY_SLAVE_MAJOR;
}

// tcsendbreak where the descriptor is a terminal device that has one.
serial::Break device_break(int fd) {
    if (fd < 0 || !isatty(fd) || is_pty(fd)) return serial::Break::none;
    return tcsendbreak(fd, 0) == 0 ? serial::Break::sent : serial::Break::failed;
}

}  // namespace
}  // namespace px

namespace serial {

using namespace px;

bool module_send_byte(uint8_t byte) {
    if (!own_line_usable()) return false;
    std::string out(1, (char)byte);
    if (ln.kind == Kind::telnet) {
        using namespace telnet_code;
        if (byte == IAC) out += (char)IAC;
        else if (byte == '\r' && !ln.telnet.us[OPT_BINARY].on()) out += '\0';
    }
    return sender_put(out);
}

Break module_send_break() {
    if (!own_line_usable()) return Break::failed;
    switch (ln.kind) {
    case Kind::telnet: {
        const char brk[2] = {(char)telnet_code::IAC, (char)TELNET_BRK};
        return sender_put(std::string_view(brk, 2)) ? Break::sent : Break::failed;
    }
    case Kind::device:
        if (!isatty(ln.fd) || is_pty(ln.fd)) return Break::none;
        if (!sender_wait_written(sender_put_total(), BREAK_DRAIN_MS)) return Break::failed;
        return device_break(ln.fd);
    case Kind::tcp:
    case Kind::exec:
        break;
    }
    return Break::none;
}

Break bios_send_break(int port) {
    const int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fd != ln.shared_fd || ln.hung) return Break::failed;
    return device_break(fd);
}

}  // namespace serial
