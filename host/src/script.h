// Scripted mode: commands, one per line, that make the host send lines and
// wait for what the front end sends. Texts in scripts are UTF-8.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.h"

namespace hostsim {

class Conference;

struct Command {
    enum class Op {
        Send, Say, SayTo, Raw, Expect, ExpectContains, ExpectBytes,
        Sleep, Echo, Pattern, Handle, Nobody, Member, Flood, Hangup, Quit,
        Invalid,  // a line that did not parse, failing when its turn comes
    };
    Op op = Op::Send;
    int line_no = 0;
    std::string source;  // the script line as written
    std::string text;    // UTF-8 text argument
    std::string word;    // handle or ID
    std::string bytes;   // raw bytes
    long number = 0;     // milliseconds, count
    bool on = false;
};

constexpr long kDefaultExpectTimeoutMs = 5000;

struct ParsedLine {
    std::optional<Command> command;  // none for blank lines, comments and errors
    std::string error;               // set when the line is not a valid command
};

ParsedLine parse_command(std::string_view line, int line_no);

// What a script acts on.
class ScriptHost {
public:
    virtual ~ScriptHost() = default;
    virtual void send_raw(std::string bytes) = 0;   // exactly these bytes
    virtual void send_line(std::string cp932) = 0;  // the line plus CR LF
    // A text of the script as a line: by default through CP932, a host
    // whose wire has another code may send it straight.
    virtual void send_text(std::string_view utf8);
    virtual Conference& conference() = 0;
    virtual void flood(long lines) = 0;
    virtual void hangup() = 0;
    // True while a flood or a hangup is still being carried out.
    virtual bool busy() const = 0;
};

class Script {
public:
    enum class State { Running, Finished, Quit, Failed };

    // Parses and queues one script line. False (see error()) on a bad line;
    // with defer_errors the bad line is queued instead and fails the script
    // only once the commands before it have been carried out.
    bool add_line(std::string_view utf8, int line_no, bool defer_errors = false);
    void end_of_input() { input_done_ = true; }
    bool input_done() const { return input_done_; }

    // A line from the front end, without its terminator: in CP932, and as
    // its bytes came on the wire when they were in another code.
    void received(std::string raw, std::string wire = {});

    // Carries out commands until one has to wait or none are left.
    State run(Clock::time_point now, ScriptHost& host);

    // When run() should be called again at the latest, if anything waits on time.
    std::optional<Clock::time_point> deadline() const;

    const std::string& error() const { return error_; }
    int exit_code() const { return exit_code_; }

private:
    // Whether the waiting command is done; may set the failure.
    bool finished_waiting(Clock::time_point now, ScriptHost& host);
    // Carries out c; true when it has to wait.
    bool execute(const Command& c, ScriptHost& host);
    void fail(const Command& c, const std::string& what, int code);
    std::string timeout_message(const Command& c) const;

    std::deque<Command> pending_;
    bool input_done_ = false;
    std::optional<Command> current_;
    Clock::time_point started_{};
    struct Received {
        std::string raw;   // CP932
        std::string wire;  // the bytes as they came
    };
    std::deque<Received> inbox_;
    std::vector<std::string> seen_;  // lines passed over by the current expect
    std::string error_;
    int exit_code_ = 0;
    bool failed_ = false;
};

}  // namespace hostsim
