// Secret memory and secret commands on this system: anonymous pages locked
// with mlock and marked MADV_DONTDUMP (and wiped in a forked child, where the
// system knows how), and the command run in a session of its own, without a
// terminal, through a pipe read with a time limit.
#include "platform/process/secret_memory.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/text/cp932.h"

namespace plat {
namespace {

size_t whole_pages(size_t bytes) {
    const long page = sysconf(_SC_PAGESIZE);
    const size_t p = page > 0 ? (size_t)page : 4096;
    return (bytes + p - 1) / p * p;
}

long long monotonic_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// The child: its own session (so no controlling terminal and a group of its
// own to kill), /dev/null for standard input and error, the pipe for output.
[[noreturn]] void run_child(const char* command, int out) {
    setsid();
    for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGTTOU, SIGTTIN, SIGTERM, SIGHUP, SIGCHLD})
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 2);
    }
    dup2(out, 1);
    closefrom(3);
    execl("/bin/sh", "sh", "-c", command, (char*)nullptr);
    _exit(127);
}

// Waits for the child until the deadline; false when it is still running.
bool reap(pid_t pid, long long deadline, int* status) {
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) return true;
        if (monotonic_ms() >= deadline) return false;
        struct timespec nap{0, 10 * 1000 * 1000};
        nanosleep(&nap, nullptr);
    }
}

}  // namespace

void clear_secret(void* p, size_t bytes) {
    if (p && bytes) explicit_bzero(p, bytes);
}

void* secret_block(size_t bytes, bool* locked) {
    if (locked) *locked = false;
    if (bytes == 0) return nullptr;
    const size_t size = whole_pages(bytes);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    madvise(p, size, MADV_DONTDUMP);
#ifdef MADV_WIPEONFORK
    madvise(p, size, MADV_WIPEONFORK);
#endif
    const bool ok = mlock(p, size) == 0;
    if (locked) *locked = ok;
    return p;
}

void secret_block_free(void* block, size_t bytes) {
    if (!block || bytes == 0) return;
    const size_t size = whole_pages(bytes);
    explicit_bzero(block, size);
    munlock(block, size);
    munmap(block, size);
}

SecretCommandResult run_secret_command(std::string_view command, int timeout_ms, char* out, size_t capacity,
                                       size_t* length) {
    *length = 0;
    if (capacity) explicit_bzero(out, capacity);
    const std::string cmd = cp932::to_utf8(command);
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return SecretCommandResult::not_run;
    const long long deadline = monotonic_ms() + (timeout_ms < 0 ? 0 : timeout_ms);
    pid_t pid = fork();
    if (pid == 0) run_child(cmd.c_str(), fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return SecretCommandResult::not_run;
    }

    // Everything is read (a command that fills the pipe would never end);
    // only the first line is kept, the rest passes through a scratch buffer
    // that is cleared.
    size_t have = 0;
    bool line_done = false, too_long = false, timed_out = false;
    char scratch[256];
    for (;;) {
        const long long left = deadline - monotonic_ms();
        if (left <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int n = poll(&p, 1, (int)(left > 1000 ? 1000 : left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char* into = line_done || too_long ? scratch : out + have;
        size_t room = line_done || too_long ? sizeof scratch : capacity - have;
        if (room == 0) {
            too_long = true;
            continue;
        }
        ssize_t r = ::read(fds[0], into, room);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        if (into == scratch) {
            explicit_bzero(scratch, sizeof scratch);
            continue;
        }
        const void* nl = memchr(out + have, '\n', (size_t)r);
        if (nl) {
            const size_t end = (size_t)((const char*)nl - out);
            explicit_bzero(out + end, capacity - end);
            have = end;
            line_done = true;
        } else {
            have += (size_t)r;
            if (have == capacity) too_long = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    if (timed_out || !reap(pid, deadline, &status)) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        timed_out = true;
    }
    SecretCommandResult result = SecretCommandResult::ok;
    if (timed_out) result = SecretCommandResult::timed_out;
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = SecretCommandResult::failed;
    else if (too_long && !line_done) result = SecretCommandResult::too_long;
    else {
        if (have > 0 && out[have - 1] == '\r') out[--have] = '\0';
        if (have == 0) result = SecretCommandResult::no_output;
    }
    if (result != SecretCommandResult::ok) {
        if (capacity) explicit_bzero(out, capacity);
        have = 0;
    }
    *length = have;
    return result;
}

}  // namespace plat
