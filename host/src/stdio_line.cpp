#include "stdio_line.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace hostsim {

void StdioLine::open() {
    // On a terminal (the front end's pty) the bytes pass as on a serial
    // line: no echo, no line editing, no signal keys, no CR LF for LF.
    termios t{};
    if (isatty(0) && tcgetattr(0, &t) == 0) {
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(0, TCSANOW, &t);
    }
    for (int fd : {0, 1}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    open_ = present_ = ever_present_ = true;
}

void StdioLine::close() {
    open_ = present_ = false;
    drop_queue();
}

bool StdioLine::read_available(std::string& into) {
    if (!open_) return false;
    if (read_all(0, into)) return true;
    close();  // end of input, or the pty hung up
    return false;
}

std::size_t StdioLine::unread_by_peer() {
    int n = 0;
    if (!open_ || ioctl(1, TIOCOUTQ, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool StdioLine::write_failed(int err) const { return err == EIO || err == EPIPE; }

}  // namespace hostsim
