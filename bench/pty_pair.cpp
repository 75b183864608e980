/*
 * Opens pseudo-terminal pairs and owns their descriptors: the PtyPair that holds them closes them,
 * and -1 marks one that is not held. open_pty() fills a local pair step by step, so a throw midway
 * closes what was opened so far.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>
#include <utility>

namespace bench {

// The source is left with -1 in both, so its destructor closes nothing.
PtyPair::PtyPair(PtyPair&& o) noexcept
    : master(std::exchange(o.master, -1)), slave(std::exchange(o.slave, -1)), slave_path(std::move(o.slave_path)) {}

PtyPair& PtyPair::operator=(PtyPair&& o) noexcept {
    if (this != &o) {
        this->~PtyPair();
        master = std::exchange(o.master, -1);
        slave = std::exchange(o.slave, -1);
        slave_path = std::move(o.slave_path);
    }
    return *this;
}

PtyPair::~PtyPair() {
    if (slave >= 0) ::close(slave);
    if (master >= 0) ::close(master);
    slave = master = -1;
}

PtyPair open_pty(int rows, int cols, bool raw) {
    PtyPair p;
    p.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.master < 0 || grantpt(p.master) != 0 || unlockpt(p.master) != 0)
        throw std::runtime_error("cannot open a pty");
    char name[128];
    if (ptsname_r(p.master, name, sizeof name) != 0) throw std::runtime_error("ptsname failed");
    p.slave_path = name;
    p.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (p.slave < 0) throw std::runtime_error("cannot open " + p.slave_path);
    struct winsize ws {};
    ws.ws_row = (unsigned short)rows;
    ws.ws_col = (unsigned short)cols;
    // Set before the caller can start a child, which then finds the size in place.
    ioctl(p.master, TIOCSWINSZ, &ws);
    if (raw) {
        struct termios t {};
        tcgetattr(p.slave, &t);
        cfmakeraw(&t);
        // A read returns as soon as one byte is there, with no timer.
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(p.slave, TCSANOW, &t);
    }
    return p;
}

}  // namespace bench
