/*
 * Plays the far end of a serial line over a pseudo-terminal: the constructor opens the pair, send
 * and received work on the master, unread and settings look at the slave. If the master cannot be
 * set up, master_ stays -1 and sending and receiving do nothing.
 */
#include "e2e/raw_line.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace e2e {

RawLine::RawLine() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) return;
    if (grantpt(master_) != 0 || unlockpt(master_) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        close(master_);
        master_ = -1;
        return;
    }
    slave_ = name;
    // Held for the object's life: on Linux, reading the master fails with EIO once no slave
    // descriptor is open.
    keep_slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (keep_slave_ >= 0) {
        termios t{};
        if (tcgetattr(keep_slave_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(keep_slave_, TCSANOW, &t);
        }
    }
    // Lets the loop in received end when the queue is empty; a blocking read would hang there.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

RawLine::~RawLine() {
    if (keep_slave_ >= 0) close(keep_slave_);
    if (master_ >= 0) close(master_);
}

const std::string& RawLine::received() {
    char buf[4096];
    while (master_ >= 0) {
        ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            received_.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return received_;
}

void RawLine::send(const std::string& bytes) {
    size_t off = 0;
    while (master_ >= 0 && off < bytes.size()) {
        ssize_t n = write(master_, bytes.data() + off, bytes.size() - off);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
}

// Counts bytes that send queued and no reader of the slave has taken yet.
int RawLine::unread() const {
    int n = -1;
    if (keep_slave_ < 0 || ioctl(keep_slave_, FIONREAD, &n) != 0) return -1;
    return n;
}

std::string RawLine::settings() const {
    // Zeroed so that bytes tcgetattr leaves alone match between two snapshots.
    termios t{};
    if (keep_slave_ < 0 || tcgetattr(keep_slave_, &t) != 0) return "";
    return std::string(reinterpret_cast<const char*>(&t), sizeof t);
}

std::string hex(const std::string& bytes) {
    std::string out;
    char b[4];
    // Unsigned, so FFh prints as ff; a negative char would widen to ffffffff.
    for (unsigned char c : bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        if (!out.empty()) out += ' ';
        out += b;
    }
    return out;
}

}  // namespace e2e
