// The shared line: a descriptor the parent left open ("fd:N"), used
// through the BIOS calls exactly as found and left open at the end.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/posix/file_identity.h"
#include "platform/line/posix/hang_up.h"
#include "platform/line/posix/line_code.h"
#include "platform/line/posix/line_end.h"
#include "platform/line/posix/line_reading.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/local_echo.h"
#include "platform/line/posix/port_setting.h"
#include "platform/line/posix/receive_ring.h"
#include "platform/line/serial.h"
#include "platform/terminal/posix/input.h"
#include "platform/terminal/posix/session_state.h"

namespace px {
namespace {

// A shared line open for reading only, as a shell's "<line >line" leaves
// it, is sent on standard output when that is the same line open for
// writing; any other is sent on as found.
int sending_fd(int fd) {
    if (ln.send_for == fd) return ln.send_fd;
    ln.send_for = fd;
    ln.send_fd = fd;
    const int mode = fcntl(fd, F_GETFL), out_mode = fcntl(1, F_GETFL);
    if (fd == 1 || mode < 0 || (mode & O_ACCMODE) != O_RDONLY || out_mode < 0 || (out_mode & O_ACCMODE) == O_RDONLY)
        return fd;
    struct stat line, out;
    if (fstat(fd, &line) == 0 && fstat(1, &out) == 0 && same_file(line, out)) ln.send_fd = 1;
    return ln.send_fd;
}

}  // namespace
}  // namespace px

namespace serial {

using namespace px;

int bios_status(int port, int* waiting) {
    if (waiting) *waiting = 0;
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return 1;
    if (ln.shared_fd != fd) {
        // A code that is no code: the open says why.
        char_code::Code code;
        if (std::string wrong; ln.fd < 0 && !line_code_setting(port, code, wrong)) return 1;
        if (ln.fd < 0 && !local_echo_setting_ok(port)) return 1;
        serial::LineEnd end;
        if (std::string wrong; ln.fd < 0 && !line_end_setting(port, Kind::device, serial::LineEnd::cr, end, wrong))
            return 1;
        ln.shared_fd = fd;
        if (ln.fd < 0) {
            ring_clear();
            ln.hung = false;
            ln.notice_given = false;
            ln.code = code;
            char_code::decoder_reset(ln.decoder, code);
            ln.byte_coder = ByteCoder{};
            ln.sent = CodedLine{};
            ln.unwritten.clear();
        }
    }
    if (ln.fd >= 0) return 0;  // an own line is open: its bytes are not these
    maybe_present();
    if (ln.len == 0) fill();
    if (waiting) *waiting = ln.len;
    if (ln.len > 0) note_activity();
    else idle_check();
    return 0;
}

int bios_read(int port, uint8_t* byte) {
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fd != ln.shared_fd || ln.fd >= 0) return 1;
    if (ln.len == 0) fill();
    if (ln.len == 0) return 1;
    *byte = ring_pop();
    return 0;
}

int bios_write(int port, uint8_t byte) {
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return 1;
    if (ln.hung) return 3;  // taken as done: the byte goes nowhere
    fd = sending_fd(fd);
    // The byte in the line's code (a repeated byte was coded already).
    if (ln.unwritten.empty()) ln.unwritten = code_byte(ln.code, ln.byte_coder, byte, ln.sent);
    for (;;) {
        if (ln.unwritten.empty()) return 0;
        ssize_t w = ::write(fd, ln.unwritten.data(), ln.unwritten.size());
        if (w > 0) {
            ln.unwritten.erase(0, (size_t)w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd pf {fd, POLLOUT, 0};
            poll(&pf, 1, 50);
            return 5;  // not taken: the caller repeats
        }
        ln.unwritten.clear();
        mark_hung();
        return 3;
    }
}

void bios_release(int) {}

}  // namespace serial
