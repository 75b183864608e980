// Child processes for the end-to-end tests: short commands run to their end
// (the tmux client), and a long-running child talked to through pipes (the
// host simulator).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace e2e {

using Strings = std::vector<std::string>;

struct CommandResult {
    int status = -1;   // the wait status; -1 when the command could not be run
    std::string out;   // standard output and standard error together
    bool exited_ok() const;
};

// Runs argv (argv[0] searched in PATH) with exactly the environment env and
// waits for its end; a command still running after timeout is killed.
CommandResult run_command(const Strings& argv, const Strings& env,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The environment the tests give tmux and everything started in it: a
// UTF-8 locale and nothing of the caller's terminal or tmux.
Strings clean_environment();

// s as one word for sh.
std::string shell_quote(const std::string& s);

// "exit 3", "signal 11 (Segmentation fault)", for messages.
std::string describe_status(int status);

// A child whose standard input is a pipe we write to and whose standard
// output is a pipe we read without blocking; standard error goes to a file.
class PipedChild {
public:
    PipedChild() = default;
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    ~PipedChild();

    // False (and why in *error) when the child could not be started.
    bool start(const Strings& argv, const Strings& env, const std::string& stderr_path, std::string* error);
    bool running();
    pid_t pid() const { return pid_; }

    void write_input(const std::string& bytes);
    void close_input();
    // Whatever the child has written since the last call.
    std::string read_output();
    // Sends SIGTERM, waits up to the grace time, then SIGKILL; returns the
    // wait status (or the one seen before).
    int stop(std::chrono::milliseconds grace = std::chrono::seconds(3));

private:
    pid_t pid_ = -1;
    int in_fd_ = -1;
    int out_fd_ = -1;
    bool reaped_ = false;
    int status_ = -1;
};

}  // namespace e2e
