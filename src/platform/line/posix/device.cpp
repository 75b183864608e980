#include "platform/line/posix/device.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/dos.h"
#include "platform/line/posix/crash_restore.h"
#include "platform/line/posix/device_lock.h"
#include "platform/line/posix/line_error.h"
#include "platform/line/posix/line_reading.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/receive_ring.h"

namespace px {
namespace {

speed_t speed_code(int bps) {
    if (bps <= 300) return B300;
    if (bps <= 600) return B600;
    if (bps <= 1200) return B1200;
    if (bps <= 2400) return B2400;
    if (bps <= 4800) return B4800;
    return B9600;
}

// Waits a little for sent bytes to leave, then puts the modes back without
// waiting on a line that no longer drains.
void restore_modes(int fd) {
    for (int i = 0; i < 50; ++i) {
        int q = 0;
        if (ioctl(fd, TIOCOUTQ, &q) != 0 || q == 0) break;
        usleep(10000);
    }
    tcsetattr(fd, TCSANOW, &ln.saved);
}

}  // namespace

bool open_device(const std::string& dev) {
    // The lock is named after the device itself: two links of one name to
    // different devices are different lines, two names of one device the
    // same line.
    const std::string lock = lock_path(real_device(dev));
    if (int pid = lock_holder(lock)) {
        fail(dev, "は他のプログラムが使用中です (プロセス " + std::to_string(pid) + ")");
        return false;
    }
    int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EBUSY) fail(dev, "は他のプログラムが使用中です");
        else fail(dev, "が開けません: " + reason(err));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) fail(dev, "は他のプログラムが使用中です");
        else fail(dev, "が開けません: " + reason(err));
        return false;
    }
    ln.have_termios = false;
    if (isatty(fd)) {
        ioctl(fd, TIOCEXCL);
        if (tcgetattr(fd, &ln.saved) == 0) {
            ln.have_termios = true;
            struct termios t = ln.saved;
            cfmakeraw(&t);
            t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB | CRTSCTS);
            t.c_cflag |= CS8 | CLOCAL | CREAD;
            t.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            cfsetispeed(&t, speed_code(ln.speed));
            cfsetospeed(&t, speed_code(ln.speed));
            if (tcsetattr(fd, TCSANOW, &t) != 0) {
                int err = errno;
                ioctl(fd, TIOCNXCL);
                ::close(fd);
                fail(dev, "の設定ができません: " + reason(err));
                return false;
            }
        }
    }
    take_lock(lock);
    ln.fd = fd;
    ln.device = dev;
    arm_crash_restore();
    ln.hung = false;
    ln.notice_given = false;
    ring_clear();
    int bits = 0;
    ln.watch_carrier = ioctl(fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD);
    ln.carrier_checked = dos::ticks_ms();
    receiver_start(fd, ln.buf, BUF_SIZE, receiving_decoder());
    sender_start(fd);
    dos::clear_io_error();
    return true;
}

void release_device() {
    if (ln.have_termios) {
        restore_modes(ln.fd);
        ioctl(ln.fd, TIOCNXCL);
    }
    flock(ln.fd, LOCK_UN);
}

}  // namespace px
