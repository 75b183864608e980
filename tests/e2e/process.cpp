/*
 * Starts child processes with posix_spawn and collects their output and wait status. run_command
 * does it in one call: it spawns, drains a single pipe until end of file or the deadline, then
 * reaps or kills. PipedChild spreads the same steps over its lifetime: start opens the pipes,
 * write_input and read_output use them, and stop or the destructor ends the child. Both wait
 * through reap_until, so no wait on a child is unbounded.
 */
#include "e2e/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged while it
// is used. The closing null is the end mark that argv and envp need.
std::vector<char*> c_strings(const Strings& v) {
    std::vector<char*> out;
    out.reserve(v.size() + 1);
    for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// Waits for pid until deadline; true with *status when it has ended.
bool reap_until(pid_t pid, Clock::time_point deadline, int* status) {
    // waitpid is polled every 5 ms because it has no timeout of its own. It is tried before the
    // clock is checked, so a deadline already past still gets one attempt.
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid) return true;
        if (r < 0 && errno != EINTR) {
            *status = -1;
            // An error such as ECHILD means there is nothing left to wait for, so it counts as
            // ended, with -1 for the unknown status.
            return true;
        }
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

bool CommandResult::exited_ok() const { return status >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

Strings clean_environment() {
    const char* path = std::getenv("PATH");
    const char* home = std::getenv("HOME");
    return {
        std::string("PATH=") + (path && *path ? path : "/usr/local/bin:/usr/bin:/bin"),
        std::string("HOME=") + (home && *home ? home : "/root"),
        "LANG=C.UTF-8",
        "LC_ALL=C.UTF-8",
        "TERM=xterm-256color",
    };
}

std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A single quote cannot stand inside single quotes, so the word is closed, an escaped
        // quote added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string describe_status(int status) {
    if (status < 0) return "not run";
    if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        return "signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
    }
    return "status " + std::to_string(status);
}

CommandResult run_command(const Strings& argv, const Strings& env, std::chrono::milliseconds timeout) {
    CommandResult result;
    int fds[2];
    if (pipe(fds) != 0) {
        result.out = std::string("pipe: ") + std::strerror(errno);
        return result;
    }
    set_cloexec(fds[0]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    // The child's copies on 1 and 2 remain; this closes only the spare descriptor.
    posix_spawn_file_actions_addclose(&fa, fds[1]);
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its write end, or read would never report end of file after the child
    // exits.
    close(fds[1]);
    // posix_spawnp returns the error number itself, so rc goes to strerror, not errno.
    if (rc != 0) {
        close(fds[0]);
        result.out = argv[0] + ": " + std::strerror(rc);
        return result;
    }
    // One deadline covers both reading and reaping: with 10 s allowed and 9 s spent on output, 1 s
    // is left for the exit.
    auto deadline = Clock::now() + timeout;
    char buf[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd pf{fds[0], POLLIN, 0};
        int r = poll(&pf, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        ssize_t n = read(fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buf, static_cast<size_t>(n));
    }
    close(fds[0]);
    // End of output is not the end of the process: a child may close its output and run on. After
    // SIGKILL it is still reaped, so that no zombie stays, and the status becomes -1 whatever the
    // reaping stored.
    if (!reap_until(pid, deadline, &result.status)) {
        kill(pid, SIGKILL);
        reap_until(pid, Clock::now() + std::chrono::seconds(5), &result.status);
        result.out += "\n[killed after " + std::to_string(timeout.count()) + " ms]";
        result.status = -1;
    }
    return result;
}

PipedChild::~PipedChild() {
    if (pid_ > 0) stop(std::chrono::milliseconds(500));
    if (in_fd_ >= 0) close(in_fd_);
    if (out_fd_ >= 0) close(out_fd_);
}

bool PipedChild::start(const Strings& argv, const Strings& env, const std::string& stderr_path, std::string* error) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // The parent's ends must not pass to children: one holding a copy of in[1] would keep this
    // child from seeing end of input after close_input.
    set_cloexec(in[1]);
    set_cloexec(out[0]);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addclose(&fa, in[0]);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    auto args = c_strings(argv);
    auto envp = c_strings(env);
    int rc = posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    if (rc != 0) {
        close(in[1]);
        close(out[0]);
        pid_ = -1;
        *error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    in_fd_ = in[1];
    out_fd_ = out[0];
    // With O_NONBLOCK, read_output stops at EAGAIN once the pipe is empty instead of waiting for
    // the child.
    fcntl(out_fd_, F_SETFL, fcntl(out_fd_, F_GETFL) | O_NONBLOCK);
    // A child that ends must not take the test with it through SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    return true;
}

bool PipedChild::running() {
    if (pid_ <= 0 || reaped_) return false;
    pid_t r = waitpid(pid_, &status_, WNOHANG);
    // Reaping happens once; reaped_ keeps later calls from waiting on a pid the system may have
    // given to another process.
    if (r == pid_) reaped_ = true;
    return !reaped_;
}

void PipedChild::write_input(const std::string& bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0 && in_fd_ >= 0) {
        ssize_t w = write(in_fd_, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void PipedChild::close_input() {
    if (in_fd_ >= 0) close(in_fd_);
    in_fd_ = -1;
}

std::string PipedChild::read_output() {
    std::string got;
    if (out_fd_ < 0) return got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(out_fd_, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    return got;
}

int PipedChild::stop(std::chrono::milliseconds grace) {
    if (pid_ <= 0) return status_;
    // running also stores the status of a child that has already ended, so signals go only to one
    // not yet reaped.
    if (running()) {
        kill(pid_, SIGTERM);
        if (!reap_until(pid_, Clock::now() + grace, &status_)) {
            kill(pid_, SIGKILL);
            reap_until(pid_, Clock::now() + std::chrono::seconds(5), &status_);
        }
        reaped_ = true;
    }
    // Clearing the pid makes a second stop, or the destructor after it, return the stored status
    // without signalling anything.
    pid_ = -1;
    return status_;
}

}  // namespace e2e
