// The terminal: raw mode, size, whole writes and the signal-safe restore.
#include "platform/terminal/posix/terminal.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/files/posix/file_identity.h"
#include "platform/line/posix/line.h"

namespace px {
namespace {

// The ports whose HARUMO_PORT<n> may name a line.
using serial::PORTS;

struct Terminal {
    // where the screen and the keys are
    bool chosen = false;
    int in = 0, out = 1;
    bool found = true;            // false: the line holds them, no terminal is left
    bool std_is_line[3] = {};     // standard input, output and error are the line
    std::string refusal;          // why none was found (UTF-8)
    int console[2] = {-1, -1};    // where console text goes when none was found
    int consoles = 0;
    struct termios saved {};
    bool have_saved = false;
    bool raw = false;
    volatile sig_atomic_t gone = 0;
    volatile sig_atomic_t armed = 0;
    char restore[512] = {};
    size_t restore_len = 0;
};
Terminal t;

// The controlling terminal, opened on a descriptor of its own (opening it
// never makes it one); -1 when there is none.
int open_controlling() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

// The device a terminal descriptor reaches (through /dev/tty too, whose own
// node says nothing of it); 0 when the system does not tell.
dev_t terminal_device(int fd) {
    unsigned int dev = 0;
    return ioctl(fd, TIOCGDEV, &dev) == 0 ? (dev_t)dev : 0;
}

// A terminal on descriptor fd that is the controlling terminal of this
// program's session.
bool is_controlling(int fd, int ctty) {
    if (ctty < 0 || tcgetsid(fd) != getsid(0)) return false;
    const dev_t ours = terminal_device(ctty), its = terminal_device(fd);
    return ours == 0 || its == 0 || ours == its;
}

void add_console(int fd) {
    if (fd < 0 || t.consoles == 2 || (t.consoles == 1 && t.console[0] == fd)) return;
    t.console[t.consoles++] = fd;
}

// Where a refusal goes: standard error, unless that is the line; then the
// controlling terminal, if there is one. also_terminal: the controlling
// terminal too, since standard error may be far from the user.
void refusal_consoles(int ctty, bool also_terminal) {
    const bool err_is_ctty = isatty(2) && is_controlling(2, ctty);
    if (ctty >= 0 && (also_terminal || t.std_is_line[2])) add_console(ctty);
    if (!t.std_is_line[2] && !(err_is_ctty && t.consoles > 0)) add_console(2);
}

std::string tty_name_of(int fd) {
    const char* n = ::ttyname(fd);
    return n ? n : "fd:" + std::to_string(fd);
}

void choose() {
    if (t.chosen) return;
    t.chosen = true;
    struct stat std_files[3];
    bool std_open[3];
    for (int i = 0; i < 3; ++i) std_open[i] = fstat(i, &std_files[i]) == 0;
    std::string name;  // the first such line's setting, for the refusal
    for (int port = 0; port < PORTS; ++port) {
        struct stat line;
        if (!line_setting_file(port, line)) continue;
        bool on_in_or_out = false;
        for (int i = 0; i < 3; ++i) {
            if (!std_open[i] || !same_file(line, std_files[i])) continue;
            t.std_is_line[i] = true;
            if (i < 2) on_in_or_out = true;
        }
        if (on_in_or_out && name.empty()) {
            const std::string var = "HARUMO_PORT" + std::to_string(port);
            name = var + "=" + std::getenv(var.c_str());
        }
    }
    const int ctty = open_controlling();
    const int ctty_err = ctty < 0 ? errno : 0;

    // A terminal on standard input or output that is not this session's
    // own, and that no port names, is a line someone else holds (a terminal
    // program that started us without saying so): it is left exactly as it
    // is, and the user is told on their own terminal.
    for (int i = 0; i < 2; ++i) {
        if (!std_open[i] || t.std_is_line[i] || !isatty(i) || is_controlling(i, ctty)) continue;
        const std::string device = tty_name_of(i);
        for (int j = 0; j < 3; ++j)
            if (std_open[j] && same_file(std_files[i], std_files[j])) t.std_is_line[j] = true;
        t.found = false;
        t.refusal = std::string("ハルモ: ") + (i == 0 ? "標準入力" : "標準出力") + " (" + device +
                    ") はこのプログラムの制御端末ではありません。\r\n"
                    "端末プログラムの回線と見て、触れずに終わります。\r\n"
                    "回線として使うには HARUMO_PORT0=fd:0 を付けて起動してください。";
        refusal_consoles(ctty, true);
        t.in = t.out = -1;  // nothing may reach it by way of the terminal
        return;
    }
    if (!t.std_is_line[0] && !t.std_is_line[1]) {
        if (ctty >= 0) ::close(ctty);
        return;
    }
    // The line is where a terminal would be: the screen and the keys are
    // the controlling terminal's.
    if (ctty < 0) {
        t.found = false;
        t.refusal = "ハルモ: 回線 (" + name + ") が標準入力か標準出力にあり、画面とキーに使う制御端末 /dev/tty が開けません (" +
                    std::strerror(ctty_err) + ")。端末の中で起動してください。";
        refusal_consoles(ctty, false);
        return;
    }
    // The controlling terminal may be the line itself (a session leader's
    // shell that opened it, or the user's own terminal named as the line):
    // then there is no other. The user is at that terminal, so the refusal
    // may go there when standard error is the line too.
    const pid_t session = getsid(0);
    for (int i = 0; i < 3; ++i) {
        if (!t.std_is_line[i] || tcgetsid(i) != session) continue;
        t.found = false;
        t.refusal = "ハルモ: 回線 (" + name + ") が制御端末そのものです。画面とキーには回線とは別の端末が要ります。";
        refusal_consoles(ctty, false);
        return;
    }
    t.in = t.out = ctty;
}

}  // namespace

int tty_in() {
    choose();
    return t.in;
}
int tty_out() {
    choose();
    return t.out;
}

bool choose_terminal(std::string* why) {
    choose();
    if (!t.found && why) *why = t.refusal;
    return t.found;
}

void refuse_terminal() {
    choose();
    if (!t.found) return;
    t.found = false;
    if (!t.std_is_line[2]) add_console(2);
    else if (isatty(t.out)) add_console(t.out);
}

void write_console(std::string_view bytes) {
    choose();
    int fds[2] = {t.out, -1}, n = 1;
    if (!t.found) {
        n = t.consoles;
        fds[0] = t.console[0];
        fds[1] = t.console[1];
    } else if (t.gone) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            ssize_t w = ::write(fds[i], p, left);
            if (w > 0) {
                p += w;
                left -= (size_t)w;
            } else if (w < 0 && errno == EINTR) {
                continue;
            } else {
                break;
            }
        }
    }
}

void terminal_on_standard_fds() {
    if (!t.chosen || t.in <= 2) return;
    for (int i = 0; i < 3; ++i)
        if (t.std_is_line[i]) dup2(t.in, i);
}

bool tty_size(int& rows, int& cols) {
    struct winsize ws {};
    if (ioctl(tty_out(), TIOCGWINSZ, &ws) != 0 && ioctl(tty_in(), TIOCGWINSZ, &ws) != 0) return false;
    if (ws.ws_row == 0 || ws.ws_col == 0) return false;
    rows = ws.ws_row;
    cols = ws.ws_col;
    return true;
}

bool tty_raw() {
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
    r.c_cc[VMIN] = 1;
    r.c_cc[VTIME] = 0;
    if (tcsetattr(tty_in(), TCSANOW, &r) != 0) return false;
    t.raw = true;
    return true;
}

void tty_cooked() {
    if (!t.raw) return;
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
    size_t n = seq.size() < sizeof t.restore ? seq.size() : sizeof t.restore;
    std::memcpy(t.restore, seq.data(), n);
    t.restore_len = n;
}
std::string_view restore_string() { return std::string_view(t.restore, t.restore_len); }

void set_restore_armed(bool armed) { t.armed = armed ? 1 : 0; }

void emergency_restore() {
    if (!t.armed) return;
    t.armed = 0;
    if (!t.gone) {
        size_t off = 0;
        while (off < t.restore_len) {
            ssize_t w = ::write(t.out, t.restore + off, t.restore_len - off);
            if (w <= 0) break;
            off += (size_t)w;
        }
    }
    if (t.have_saved) tcsetattr(t.in, TCSANOW, &t.saved);
}

}  // namespace px
