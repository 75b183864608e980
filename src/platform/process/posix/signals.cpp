// Signal handlers. Every handler only sets a flag and writes one byte to the
// self-pipe; the work happens in the main loop. Every signal that would end
// the process asks for the orderly shut-down instead. Crash signals are the
// exception: they restore the terminal and the line at once and re-raise.
#include "platform/process/posix/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "platform/dos.h"
#include "platform/line/posix/line.h"
#include "platform/terminal/posix/terminal.h"

namespace px {
namespace {

// The flags are set by the handlers and read by the program and by the
// thread that connects a network line (it gives up on a stop): atomics that
// need no lock, so a handler may set them and any thread read them.
using Flag = std::atomic<bool>;
static_assert(Flag::is_always_lock_free);

struct Signals {
    int pipe_rd = -1, pipe_wr = -1;
    bool installed = false;
    Flag stop{false}, hangup{false}, brk{false}, resize{false}, suspend{false}, resumed{false};
    Flag sticky_stop{false}, sticky_break{false};
};
Signals s;

void wake() {
    if (s.pipe_wr < 0) return;
    int saved = errno;
    char c = 1;
    ssize_t r = ::write(s.pipe_wr, &c, 1);  // a full pipe already wakes the poll
    (void)r;
    errno = saved;
}

void on_signal(int sig) {
    switch (sig) {
    case SIGHUP:
        // The terminal may still be there (a kill -HUP): whether it is, is
        // found out when it is next written or read.
        s.sticky_stop = true;
        s.stop = true;
        s.hangup = true;
        break;
    case SIGINT:
    case SIGQUIT:
        s.sticky_break = true;
        s.brk = true;
        break;
    case SIGWINCH: s.resize = true; break;
    case SIGTSTP: s.suspend = true; break;
    case SIGCONT: s.resumed = true; break;
    default:  // any other signal that would end the process
        s.sticky_stop = true;
        s.stop = true;
        break;
    }
    wake();
}

void on_crash(int sig) {
    dos::crash_write_out();
    emergency_restore();
    line_emergency_restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

// Signals whose default is to end the process: each asks for the orderly
// shut-down (the real-time signals too, see install_signals).
constexpr int ENDING_SIGNALS[] = {SIGTERM, SIGHUP,  SIGUSR1, SIGUSR2,   SIGALRM, SIGXCPU,
                                  SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT};
// Signals of a fault in the program itself: no shut-down can be trusted.
constexpr int CRASH_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT, SIGILL, SIGTRAP, SIGSYS};

void handle(int sig, void (*fn)(int), int flags) {
    struct sigaction sa {};
    sa.sa_handler = fn;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = flags;
    sigaction(sig, &sa, nullptr);
}

}  // namespace

void install_signals() {
    if (s.installed) return;
    s.installed = true;
    int fds[2];
    if (pipe(fds) == 0) {
        for (int fd : fds) {
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        s.pipe_rd = fds[0];
        s.pipe_wr = fds[1];
    }
    for (int sig : {SIGINT, SIGQUIT, SIGWINCH, SIGTSTP, SIGCONT}) handle(sig, on_signal, SA_RESTART);
    for (int sig : ENDING_SIGNALS) handle(sig, on_signal, SA_RESTART);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, on_signal, SA_RESTART);
    for (int sig : CRASH_SIGNALS) handle(sig, on_crash, SA_RESETHAND | SA_NODEFER);
    // A line or terminal that went away must not kill the program on write;
    // writing from the background must not stop it. A file-size limit
    // fails the write (EFBIG: the disk-error path, and a save keeps the old
    // file) instead of killing the program.
    handle(SIGPIPE, SIG_IGN, 0);
    handle(SIGTTOU, SIG_IGN, 0);
    handle(SIGXFSZ, SIG_IGN, 0);
}

int signal_wake_fd() { return s.pipe_rd; }

SignalFlags take_signals() {
    if (s.pipe_rd >= 0) {
        char buf[64];
        while (::read(s.pipe_rd, buf, sizeof buf) > 0) {
        }
    }
    // Each flag is taken and cleared in one step: a signal that comes in
    // meanwhile is kept for the next call, never lost.
    SignalFlags f{s.stop.exchange(false), s.hangup.exchange(false), s.brk.exchange(false),
                  s.resize.exchange(false), s.suspend.exchange(false), s.resumed.exchange(false)};
    return f;
}

// The handler sets the sticky flag before the one taken above: it never
// reads clear while a stop or a break is on its way.
bool signal_stop_seen() { return s.sticky_stop; }
bool signal_break_seen() { return s.sticky_break; }
void note_stop_request() { s.sticky_stop = true; }
void note_break() { s.sticky_break = true; }

}  // namespace px
