/*
 * Forks and execs commands, and keeps the pids of running children in a table of atomic slots that
 * normal code and the signal handler share. The Child constructor prepares whatever needs
 * allocation, forks and records the pid; exec_child then sets up signals, session and descriptors
 * in the new process. running(), wait() and stop() go through reap(), which collects status and
 * resource usage once and frees the slot.
 */
#include "children.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace bench {
namespace {

constexpr int MAX_CHILDREN = 64;
std::atomic<pid_t> live[MAX_CHILDREN];

void remember(pid_t pid) {
    for (auto& slot : live) {
        // A failed exchange overwrites the expected value with the slot's, so it is set afresh for
        // each slot.
        pid_t none = 0;
        if (slot.compare_exchange_strong(none, pid)) return;
    }
}

void forget(pid_t pid) {
    for (auto& slot : live) {
        pid_t p = pid;
        if (slot.compare_exchange_strong(p, 0)) return;
    }
}

// Async-signal-safe.
void kill_live() {
    for (auto& slot : live) {
        pid_t p = slot.exchange(0);
        if (p > 0) ::kill(p, SIGKILL);
    }
}

void on_signal(int sig) {
    kill_live();
    // _exit skips the atexit hook, so the children had to be killed first; SIGTERM (15) gives exit
    // code 143.
    _exit(128 + sig);
}

// Runs in the child of a threaded process: no allocation from here on.
[[noreturn]] void exec_child(const Spawn& s, char* const* argv, char* const* envp, int parent_pid) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl; a changed parent pid shows that
    // it was already gone.
    if (getppid() != parent_pid) _exit(127);
    // Ignored signals and the signal mask survive execve, so the ignored SIGPIPE and the signals
    // blocked around fork are reset here.
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides.
    setsid();
    if (!s.tty.empty()) {
        int fd = ::open(s.tty.c_str(), O_RDWR);
        if (fd < 0) _exit(126);
        ioctl(fd, TIOCSCTTY, 0);
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (fd > 2) ::close(fd);
    } else {
        int null = ::open("/dev/null", O_RDWR);
        dup2(s.stdin_fd >= 0 ? s.stdin_fd : null, 0);
        dup2(s.stdout_fd >= 0 ? s.stdout_fd : null, 1);
        dup2(null, 2);
    }
    for (int fd = 3; fd < 1024; ++fd) ::close(fd);
    if (!s.dir.empty() && chdir(s.dir.c_str()) != 0) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

void install_child_guard() {
    static bool done = false;
    if (done) return;
    done = true;
    std::atexit(kill_live);
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

Child::Child(const Spawn& s) {
    install_child_guard();
    // The arrays borrow the strings of s; an empty s.env gives the child an empty environment, not
    // the parent's.
    std::vector<char*> argv, envp;
    for (const auto& a : s.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : s.env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    // Block the guarded signals across fork so that the handler never runs
    // between the fork and the registration.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
    sigprocmask(SIG_BLOCK, &block, &old);
    int parent = getpid();
    pid_t pid = fork();
    if (pid == 0) exec_child(s, argv.data(), envp.data(), parent);
    if (pid > 0) remember(pid);
    sigprocmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) throw std::runtime_error("fork failed");
    pid_ = pid;
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) stop(std::chrono::milliseconds(500));
}

// Returns true when nothing is left to collect, also for a Child that never started a process. A
// collected pid may be reused by the system, so reaped_ keeps later calls from waiting for it or
// signalling it.
bool Child::reap(bool block) {
    if (pid_ <= 0 || reaped_) return true;
    int st = 0;
    pid_t r = wait4(pid_, &st, block ? 0 : WNOHANG, &usage_);
    if (r == pid_) {
        reaped_ = true;
        status_ = st;
        forget(pid_);
        return true;
    }
    return false;
}

bool Child::running() { return !reap(false); }

bool Child::wait(std::chrono::milliseconds timeout) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!reap(false)) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int Child::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return -1;
    if (reaped_) return status_;
    ::kill(pid_, SIGTERM);
    if (!wait(grace)) {
        ::kill(pid_, SIGKILL);
        reap(true);
    }
    return status_;
}

}  // namespace bench
