// The program under test, run as a user runs it: in an 80x25 terminal (a
// pty whose master the benchmark reads) on a line (a pty whose master the
// benchmark writes as the host).
#pragma once
#include <memory>
#include <string>

#include "children.h"
#include "pty_pair.h"
#include "terminal_reader.h"

namespace bench {

struct ProgramOptions {
    std::string dir;             // where the program and its files stand
    bool answer_queries = true;  // the terminal answers the start-up queries
    std::string wrap;            // words to put before the program (a profiler)
    std::string code;            // the line's character code (HARUMO_CODE0), when set
    bool telnet = false;         // the line a telnet connection to the benchmark, not a pty
};

class Program {
public:
    explicit Program(const ProgramOptions& o);
    ~Program();

    Clock::time_point started() const { return started_; }
    TerminalReader& term() { return *reader_; }
    pid_t pid() const { return child_->pid(); }
    Child& child() { return *child_; }
    int line_master() const { return line_.master; }

    // The prompt drawn; the time it arrived. Throws on timeout.
    Clock::time_point wait_prompt(milliseconds timeout = milliseconds(5000));
    // Bytes as typed on the terminal's keyboard.
    void type(const std::string& bytes);
    // One line from the host (CR LF added).
    void send_line(const std::string& sjis);
    // Writes everything, blocking as the line takes it.
    void send_raw(const char* p, size_t n);
    // Ends the program (SIGTERM, then SIGKILL); the wait status.
    int stop();

private:
    // A telnet line: the connection the program makes to the benchmark.
    int host_socket();

    PtyPair term_, line_;
    int listen_fd_ = -1, host_fd_ = -1;
    std::unique_ptr<TerminalReader> reader_;
    std::unique_ptr<Child> child_;
    Clock::time_point started_;
};

// The prompt as UTF-8, in two parts (an attribute change may stand between).
extern const char* const PROMPT_A;
extern const char* const PROMPT_B;

}  // namespace bench
