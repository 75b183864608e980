#include "platform/posix/exec_line.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace px {
namespace {

constexpr int ROWS = 25, COLUMNS = 80;
constexpr int END_GRACE_MS = 2000;
constexpr int END_STEP_MS = 20;

// Signals the program ignores for itself: a command starts with them as
// they normally are.
constexpr int IGNORED_HERE[] = {SIGPIPE, SIGTTOU, SIGXFSZ};

}  // namespace

int exec_start(const std::string& command, pid_t& child, std::string& why) {
    child = -1;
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
    // Bytes pass unchanged, as on a serial line, except that the carriage
    // return ending a sent line reaches the command as the end of a line,
    // as Enter on a terminal does. The command sets the modes it wants
    // itself (ssh does for a password prompt).
    struct termios t {};
    if (tcgetattr(slave, &t) == 0) {
        cfmakeraw(&t);
        t.c_iflag |= ICRNL;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
        tcsetattr(slave, TCSANOW, &t);
    }
    struct winsize ws {};
    ws.ws_row = ROWS;
    ws.ws_col = COLUMNS;
    ioctl(slave, TIOCSWINSZ, &ws);

    pid_t pid = fork();
    if (pid < 0) {
        ::close(slave);
        ::close(master);
        why = "コマンドを起動できません";
        return -1;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to the exec.
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close_range(3, ~0U, 0);
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        for (int sig : IGNORED_HERE) sigaction(sig, &sa, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execl("/bin/sh", "sh", "-c", command.c_str(), (char*)nullptr);
        const char msg[] = "/bin/sh: cannot run\r\n";
        ssize_t w = ::write(2, msg, sizeof msg - 1);
        (void)w;
        _exit(127);
    }
    ::close(slave);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    child = pid;
    return master;
}

bool exec_ended(pid_t child) {
    if (child <= 0) return true;
    int status = 0;
    pid_t r = waitpid(child, &status, WNOHANG);
    return r == child || (r < 0 && errno == ECHILD);
}

void exec_end(pid_t child) {
    if (child <= 0) return;
    // The child leads its own session: its process group holds what it
    // started there.
    kill(-child, SIGHUP);
    kill(child, SIGHUP);
    for (int waited = 0; waited < END_GRACE_MS; waited += END_STEP_MS) {
        if (exec_ended(child)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(END_STEP_MS));
    }
    kill(-child, SIGKILL);
    kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace px
