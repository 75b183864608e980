#include "platform/line/posix/session_end.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

namespace px {
namespace {

long parse_number(const char*& p, const char* end) {
    while (p < end && *p == ' ') ++p;
    long n = 0;
    bool negative = p < end && *p == '-';
    if (negative) ++p;
    while (p < end && *p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
    return negative ? -n : n;
}

// Whether /proc/PID/stat (in buf) names a live process of session sid.
bool live_member(const char* buf, ssize_t n, pid_t sid) {
    const char* end = buf + n;
    const char* p = end;
    while (p > buf && p[-1] != ')') --p;  // the name may hold ")": the last one ends it
    if (p == buf) return false;
    while (p < end && *p == ' ') ++p;
    if (p >= end) return false;
    const char state = *p++;
    if (state == 'Z' || state == 'X' || state == 'x') return false;
    parse_number(p, end);  // parent
    parse_number(p, end);  // process group
    return parse_number(p, end) == sid;
}

bool all_digits(const char* s) {
    if (!*s) return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

}  // namespace

int signal_members(pid_t sid, int sig) {
    int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        // Without /proc the process group is what can be reached.
        return ::kill(-sid, sig) == 0 ? 1 : 0;
    }
    int count = 0;
    alignas(8) char entries[8192];
    for (;;) {
        long got = syscall(SYS_getdents64, dir, entries, sizeof entries);
        if (got <= 0) break;
        for (long at = 0; at < got;) {
            const struct dirent64* d = reinterpret_cast<const struct dirent64*>(entries + at);
            at += d->d_reclen;
            if (!all_digits(d->d_name)) continue;
            char path[64] = "/proc/";
            size_t len = std::strlen(path), name_len = std::strlen(d->d_name);
            if (name_len > 20) continue;
            std::memcpy(path + len, d->d_name, name_len);
            std::memcpy(path + len + name_len, "/stat", 6);
            int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;  // gone meanwhile
            char buf[1024];
            ssize_t n = ::read(fd, buf, sizeof buf);
            ::close(fd);
            if (n <= 0 || !live_member(buf, n, sid)) continue;
            pid_t pid = 0;
            for (const char* c = d->d_name; *c; ++c) pid = pid * 10 + (*c - '0');
            if (pid == getpid()) continue;
            ++count;
            ::kill(pid, sig);
        }
    }
    ::close(dir);
    return count;
}

namespace {

// Waits up to ms for the session to have no live process left; whether
// it has none.
bool wait_session_gone(pid_t sid, int ms) {
    for (int waited = 0;; waited += END_STEP_MS) {
        if (signal_members(sid, 0) == 0) return true;
        if (waited >= ms) return false;
        pause_ms(END_STEP_MS);
    }
}

// SIGKILL to what is left, again for anything it started meanwhile.
void kill_session(pid_t sid) {
    for (int waited = 0; waited < KILL_WAIT_MS; waited += END_STEP_MS) {
        if (signal_members(sid, SIGKILL) == 0) return;
        pause_ms(END_STEP_MS);
    }
}

}  // namespace

void pause_ms(int ms) {
    struct timespec ts {0, (long)ms * 1000000L};
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

// Ends the session of sid and reaps its leader, a child of the caller.
void end_session(pid_t sid) {
    if (signal_members(sid, SIGHUP) > 0) {
        signal_members(sid, SIGCONT);  // a stopped process takes its hang-up too
        if (!wait_session_gone(sid, END_GRACE_MS)) kill_session(sid);
    }
    int status = 0;
    for (int waited = 0; waited < KILL_WAIT_MS; waited += END_STEP_MS) {
        pid_t r = waitpid(sid, &status, WNOHANG);
        if (r == sid || (r < 0 && errno != EINTR)) return;
        pause_ms(END_STEP_MS);
    }
}

}  // namespace px
