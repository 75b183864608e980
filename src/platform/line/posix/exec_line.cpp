#include "platform/line/posix/exec_line.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/line/posix/session_end.h"

extern char** environ;

namespace px {
namespace {

constexpr int ROWS = 25, COLUMNS = 80;
// How long the program waits for the keeper to start and to finish.
constexpr int KEEPER_START_MS = 5000;
constexpr int KEEPER_END_MS = SESSION_END_MS + 2000;

// What the keeper and the program tell each other, one byte each.
constexpr char END_ASKED = 'x', COMMAND_ENDED = 'e';

// Signals the keeper ignores: it goes on until the session is ended, also
// when the program's terminal goes away or its process group is told to end.
constexpr int KEEPER_IGNORES[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE};

// The command's terminal type. What the command writes is shown as lines
// of text: every escape sequence is dropped, and with it colours, cursor
// movement and titles. "dumb" promises exactly that, a printing terminal
// of 80 columns, so programs that look at TERM send plain text (no
// colours from ls or grep, no titles from the shell's prompt, a pager or
// editor that says it cannot work here instead of painting nonsense).
constexpr const char* TERM_SETTING = "TERM=dumb";
// Variables of the program's own terminal that would promise the command
// more than TERM does, or another size than its pty has.
constexpr const char* NOT_PASSED[] = {"TERM=", "COLORTERM=", "LINES=", "COLUMNS="};

// The program's environment for the command, with its own terminal's
// promises replaced (made before the fork: the child only execs).
std::vector<std::string> command_environment() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        bool passed = true;
        for (const char* name : NOT_PASSED)
            if (std::strncmp(*e, name, std::strlen(name)) == 0) passed = false;
        if (passed) env.emplace_back(*e);
    }
    env.emplace_back(TERM_SETTING);
    return env;
}

// The modes a terminal starts with, as a fresh pty has them. Input is not
// taken as UTF-8: the line's text is Shift-JIS.
void terminal_modes(struct termios& t) {
    t.c_iflag = ICRNL | IXON | IMAXBEL;
    t.c_oflag = OPOST | ONLCR;
    t.c_cflag = (t.c_cflag & ~(tcflag_t)(CSIZE | PARENB | CSTOPB)) | CS8 | CREAD;
    t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

// Every signal as it normally is, none blocked: for a new process, whose
// parent's handlers and ignored signals are not its own.
void default_signals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &sa, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool command_has_ended(pid_t command) {
    siginfo_t info {};
    int r = waitid(P_PID, (id_t)command, &info, WEXITED | WNOHANG | WNOWAIT);  // not reaped yet
    if (r < 0) return errno == ECHILD;
    return info.si_pid == command;
}

// The keeper, from its fork on: async-signal-safe calls only. It starts the
// command on the pty's slave, tells the program its pid, and waits until
// the command ends, the program asks, or the program has gone; then it
// ends the session.
[[noreturn]] void keep(int control, int slave, const char* const* argv, char* const* envp) {
    default_signals();
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    for (int sig : KEEPER_IGNORES) sigaction(sig, &sa, nullptr);
    setsid();  // none of the program's terminal
    prctl(PR_SET_NAME, "harumo-keeper", 0, 0, 0);
    // The socket as 3, the slave as 4, /dev/null for the rest; each moved
    // out of the way first, wherever it was.
    const int control_high = fcntl(control, F_DUPFD, 10), slave_high = fcntl(slave, F_DUPFD, 10);
    const int null = ::open("/dev/null", O_RDWR), null_high = null >= 0 ? fcntl(null, F_DUPFD, 10) : -1;
    dup2(control_high, 3);
    dup2(slave_high, 4);
    if (null_high >= 0) {
        dup2(null_high, 0);
        dup2(null_high, 1);
        dup2(null_high, 2);
    }
    close_range(5, ~0U, 0);
    control = 3;
    slave = 4;

    pid_t command = fork();
    if (command == 0) {
        default_signals();
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close_range(3, ~0U, 0);
        execve("/bin/sh", const_cast<char* const*>(argv), envp);
        const char msg[] = "/bin/sh: cannot run\r\n";
        ssize_t w = ::write(2, msg, sizeof msg - 1);
        (void)w;
        _exit(127);
    }
    ::close(slave);
    if (command < 0) _exit(1);
    if (send(control, &command, sizeof command, MSG_NOSIGNAL) != (ssize_t)sizeof command) {
        end_session(command);
        _exit(1);
    }
    // Readable once the command has ended; without it, a look every 100 ms.
    const int ended_fd = (int)syscall(SYS_pidfd_open, command, 0);
    for (;;) {
        struct pollfd pf[2] = {{control, POLLIN, 0}, {ended_fd, POLLIN, 0}};
        int r = poll(pf, ended_fd >= 0 ? 2 : 1, ended_fd >= 0 ? -1 : 100);
        if (r < 0 && errno != EINTR) break;
        if (r > 0 && pf[0].revents) {
            char c = 0;
            ssize_t n = recv(control, &c, 1, MSG_DONTWAIT);
            if (n <= 0 && !(n < 0 && (errno == EAGAIN || errno == EINTR))) break;  // the program has gone
            if (n == 1 && c == END_ASKED) break;
        }
        if (command_has_ended(command)) {
            const char c = COMMAND_ENDED;
            send(control, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            break;
        }
    }
    end_session(command);
    _exit(0);
}

// Waits up to ms for fd to be readable; whether it is.
bool readable_within(int fd, int ms) {
    struct pollfd pf {fd, POLLIN, 0};
    for (;;) {
        int r = poll(&pf, 1, ms);
        if (r >= 0 || errno != EINTR) return r > 0;
    }
}

// Keepers of closed lines, asked to end their sessions: each is reaped
// once it has exited, which may take it the 2 seconds of grace and the
// kills after them. The program's end waits for them.
constexpr int MAX_LEAVING = 16;
struct Leaving {
    pid_t keepers[MAX_LEAVING] = {};
    int count = 0;
    bool wait_at_exit = false;
};
Leaving leaving;

void forget_leaving(int i) {
    for (int j = i + 1; j < leaving.count; ++j) leaving.keepers[j - 1] = leaving.keepers[j];
    --leaving.count;
}

// Waits for a keeper that was asked to end its session; one that is not
// done long after it should have been is killed (its session then goes
// without the rest of its ending).
void wait_keeper(pid_t keeper) {
    int status = 0;
    for (int waited = 0; waited < KEEPER_END_MS; waited += END_STEP_MS) {
        pid_t r = waitpid(keeper, &status, WNOHANG);
        if (r == keeper || (r < 0 && errno != EINTR)) return;
        pause_ms(END_STEP_MS);
    }
    kill(keeper, SIGKILL);
    while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
    }
}

// At the program's end nothing of a command is left running: the keepers
// still ending sessions are waited for.
void wait_leaving() {
    while (leaving.count > 0) {
        wait_keeper(leaving.keepers[0]);
        forget_leaving(0);
    }
}

}  // namespace

int exec_start(const std::string& command, ExecCommand& exec, std::string& why) {
    exec = ExecCommand{};
    exec_reap();
    if (!leaving.wait_at_exit) {
        leaving.wait_at_exit = true;
        atexit(wait_leaving);
    }
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128];
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        int err = errno;
        if (master >= 0) ::close(master);
        why = "pty が作れません";
        errno = err;
        return -1;
    }
    int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        why = "pty が開けません";
        return -1;
    }
    // The command gets a terminal as a terminal emulator gives it: it
    // echoes and edits lines, its signal keys work, a line's end is a
    // carriage return and a line feed. A command that wants raw bytes
    // (ssh does, locally) sets that itself, and passes these modes on to
    // the far end's terminal.
    struct termios t {};
    if (tcgetattr(slave, &t) == 0) {
        terminal_modes(t);
        tcsetattr(slave, TCSANOW, &t);
    }
    struct winsize ws {};
    ws.ws_row = ROWS;
    ws.ws_col = COLUMNS;
    ioctl(slave, TIOCSWINSZ, &ws);

    const std::vector<std::string> env = command_environment();
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};

    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        ::close(slave);
        ::close(master);
        why = "コマンドを起動できません";
        return -1;
    }
    pid_t keeper = fork();
    if (keeper == 0) keep(sockets[1], slave, argv, envp.data());
    ::close(sockets[1]);
    ::close(slave);
    pid_t started = -1;
    if (keeper < 0 || !readable_within(sockets[0], KEEPER_START_MS) ||
        ::recv(sockets[0], &started, sizeof started, MSG_WAITALL) != (ssize_t)sizeof started || started <= 0) {
        ::close(sockets[0]);
        ::close(master);
        if (keeper > 0) {
            int status = 0;
            while (waitpid(keeper, &status, 0) < 0 && errno == EINTR) {
            }
        }
        why = "コマンドを起動できません";
        return -1;
    }
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    exec.command = started;
    exec.keeper = keeper;
    exec.control = sockets[0];
    return master;
}

bool exec_ended(ExecCommand& exec) {
    if (exec.ended || exec.control < 0) return true;
    char c = 0;
    ssize_t n = ::recv(exec.control, &c, 1, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return false;
    exec.ended = true;  // told so, or the keeper has gone
    return true;
}

bool exec_reads_secret(int master) {
    struct termios t {};
    if (master < 0 || tcgetattr(master, &t) != 0) return false;  // a pty's master tells its slave's modes
    return !(t.c_lflag & ECHO) && (t.c_lflag & ICANON);
}

void exec_end(ExecCommand& exec) {
    if (exec.keeper <= 0) return;
    // Asked, and its socket closed: either alone is enough for the keeper.
    exec_end_now(exec.control);
    ::close(exec.control);
    int status = 0;
    if (waitpid(exec.keeper, &status, WNOHANG) == 0) {
        if (leaving.count == MAX_LEAVING) {
            wait_keeper(leaving.keepers[0]);
            forget_leaving(0);
        }
        leaving.keepers[leaving.count++] = exec.keeper;
    }
    exec = ExecCommand{};
}

void exec_reap() {
    for (int i = 0; i < leaving.count;) {
        int status = 0;
        pid_t r = waitpid(leaving.keepers[i], &status, WNOHANG);
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        forget_leaving(i);  // reaped, or no child of ours any more
    }
}

void exec_end_now(int control) {
    if (control < 0) return;
    const char c = END_ASKED;
    ::send(control, &c, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace px
