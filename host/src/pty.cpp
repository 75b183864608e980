#include "pty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hostsim {
namespace {

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyMaster::~PtyMaster() { close(); }

void PtyMaster::open() {
    int fd = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) fail("posix_openpt");
    if (grantpt(fd) != 0 || unlockpt(fd) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        fail("grantpt/unlockpt");
    }
    char name[128];
    if (ptsname_r(fd, name, sizeof name) != 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        fail("ptsname");
    }
    // Open the slave once to make it raw. Closing it again also puts the
    // master in its "no one there" state, so the first real open shows.
    int s = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (s < 0) {
        int e = errno;
        ::close(fd);
        errno = e;
        fail("open slave");
    }
    termios t{};
    if (tcgetattr(s, &t) == 0) {
        cfmakeraw(&t);
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(s, TCSANOW, &t);
    }
    ::close(s);
    fd_ = fd;
    slave_path_ = name;
    present_ = false;
    out_.clear();
    out_pos_ = 0;
}

void PtyMaster::close() {
    if (probe_fd_ >= 0) ::close(probe_fd_);
    probe_fd_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    present_ = false;
    out_.clear();
    out_pos_ = 0;
}

std::size_t PtyMaster::unread_by_peer() {
    if (fd_ < 0) return 0;
    if (probe_fd_ < 0) probe_fd_ = ::open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    int n = 0;
    if (probe_fd_ < 0 || ioctl(probe_fd_, FIONREAD, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool PtyMaster::read_available(std::string& into) {
    if (fd_ < 0) return false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            present_ = ever_present_ = true;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            present_ = ever_present_ = true;
            return true;
        }
        // EIO (or end of file): no one has the slave open.
        present_ = false;
        return false;
    }
}

void PtyMaster::flush() {
    if (fd_ < 0 || !present_) return;
    while (out_pos_ < out_.size()) {
        ssize_t n = ::write(fd_, out_.data() + out_pos_, out_.size() - out_pos_);
        if (n > 0) {
            out_pos_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EIO) present_ = false;
        break;  // EAGAIN: full; keep the rest for later
    }
    if (out_pos_ == out_.size()) {
        out_.clear();
        out_pos_ = 0;
    } else if (out_pos_ > (1u << 16)) {
        out_.erase(0, out_pos_);
        out_pos_ = 0;
    }
}

}  // namespace hostsim
