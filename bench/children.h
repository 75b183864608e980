// The processes the benchmark starts. Every child is registered so that no
// exit path of the benchmark leaves one behind: the destructor, the atexit
// hook and the handler of SIGINT, SIGTERM and SIGHUP kill what still runs,
// and each child dies with the benchmark (PR_SET_PDEATHSIG) if it is killed
// outright.
#pragma once
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct Spawn {
    std::vector<std::string> argv;
    std::vector<std::string> env;
    std::string dir;          // working directory; empty: unchanged
    std::string tty;          // slave to become the controlling terminal and fds 0-2
    int stdin_fd = -1;        // without tty: descriptors for 0 and 1 (-1: /dev/null)
    int stdout_fd = -1;
};

class Child {
public:
    Child() = default;
    explicit Child(const Spawn& s);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    pid_t pid() const { return pid_; }
    bool running();
    // SIGTERM, then SIGKILL when it has not ended within grace; returns the
    // wait status (or -1).
    int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));
    // Waits for the end without a signal; false on timeout.
    bool wait(std::chrono::milliseconds timeout);
    int status() const { return status_; }
    const struct rusage& usage() const { return usage_; }

private:
    bool reap(bool block);
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    struct rusage usage_ {};
};

// Installs the atexit hook and the signal handlers (once).
void install_child_guard();

}  // namespace bench
