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
    drop_queue();
}

void PtyMaster::close() {
    if (probe_fd_ >= 0) ::close(probe_fd_);
    probe_fd_ = -1;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    present_ = false;
    drop_queue();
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
    std::size_t before = into.size();
    // EIO (or end of file): no one has the slave open.
    bool there = read_all(fd_, into);
    if (there || into.size() > before) ever_present_ = true;
    present_ = there;
    return there;
}

bool PtyMaster::write_failed(int err) const { return err == EIO; }

}  // namespace hostsim
