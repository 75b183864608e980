// The terminal: raw mode, size, whole writes and the signal-safe restore.
#include "platform/posix/terminal.h"

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>

namespace px {
namespace {

// State shared by normal code and emergency_restore. The restore bytes sit in a fixed array and
// the flags are sig_atomic_t, so a signal handler can use them without allocating.
struct Terminal {
    struct termios saved {};
    bool have_saved = false;
    bool raw = false;
    volatile sig_atomic_t gone = 0;
    volatile sig_atomic_t armed = 0;
    char restore[512] = {};
    size_t restore_len = 0;
};
Terminal t;

}  // namespace

int tty_in() { return 0; }
int tty_out() { return 1; }

bool tty_size(int& rows, int& cols) {
    struct winsize ws {};
    // Input is asked when output is no terminal, for instance redirected to a file.
    if (ioctl(tty_out(), TIOCGWINSZ, &ws) != 0 && ioctl(tty_in(), TIOCGWINSZ, &ws) != 0) return false;
    if (ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

bool tty_raw() {
    // Saved only once: a second call while already raw would otherwise record the raw settings as
    // the ones to restore.
    if (!t.have_saved) {
        if (tcgetattr(tty_in(), &t.saved) != 0) return false;
        t.have_saved = true;
    }
    struct termios r = t.saved;
    r.c_iflag &= ~(tcflag_t)(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    r.c_oflag &= ~(tcflag_t)OPOST;
    r.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    r.c_cflag &= ~(tcflag_t)(CSIZE | PARENB);
    r.c_cflag |= CS8;
    // A read returns as soon as one byte is there, with no timer.
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    if (tcsetattr(tty_in(), TCSANOW, &r) != 0) return false;
    t.raw = true;
    return true;
}

void tty_cooked() {
    if (!t.raw) return;
    // TCSADRAIN lets output already written go out under the raw settings before they change.
    if (t.have_saved) tcsetattr(tty_in(), TCSADRAIN, &t.saved);
    t.raw = false;
}

void tty_write(std::string_view bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    int stalls = 0;
    while (n > 0 && !t.gone) {
        ssize_t w = ::write(tty_out(), p, n);
        if (w > 0) {
            p += w;
            n -= (size_t)w;
            stalls = 0;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // An output descriptor left non-blocking by the parent: wait for
            // room, but not for ever (a stopped terminal).
            struct pollfd pf {tty_out(), POLLOUT, 0};
            // Five waits of a second without room are borne; the sixth drops the remaining bytes,
            // without marking the terminal gone. Any successful write starts the count again.
            if (poll(&pf, 1, 1000) <= 0 && ++stalls > 5) return;
            continue;
        }
        t.gone = 1;  // EIO, EPIPE: the terminal has gone away
        return;
    }
}

bool tty_gone() { return t.gone != 0; }
void mark_tty_gone() { t.gone = 1; }

void set_restore_string(std::string_view seq) {
    // Anything beyond the 512 bytes of the array is cut off.
    size_t n = seq.size() < sizeof t.restore ? seq.size() : sizeof t.restore;
    std::memcpy(t.restore, seq.data(), n);
    t.restore_len = n;
}
std::string_view restore_string() { return std::string_view(t.restore, t.restore_len); }

void set_restore_armed(bool armed) { t.armed = armed ? 1 : 0; }

// Uses only write and tcsetattr, which POSIX allows in a signal handler.
void emergency_restore() {
    if (!t.armed) return;
    // Disarmed first, so a second call does not send the sequence again.
    t.armed = 0;
    if (!t.gone) {
        size_t off = 0;
        while (off < t.restore_len) {
            ssize_t w = ::write(tty_out(), t.restore + off, t.restore_len - off);
            // A failed write ends only the sequence; the saved settings are still put back below.
            if (w <= 0) break;
            off += (size_t)w;
        }
    }
    if (t.have_saved) tcsetattr(tty_in(), TCSANOW, &t.saved);
}

}  // namespace px
