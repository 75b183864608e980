// The host simulator (harumo-host) as a child of the test: its script is
// fed through standard input line by line, and every line it receives from
// the program ("recv TEXT" on its standard output) is collected.
#pragma once

#include <string>
#include <vector>

#include "e2e/process.h"

namespace e2e {

struct HostOptions {
    bool echo = false;             // the host echoes every line it receives
    std::string handle = "あなた";  // the user's handle in conference lines
    // Not empty: the simulator listens there ("127.0.0.1:0") instead of
    // making a pty, with the telnet protocol when telnet is set.
    std::string listen;
    bool telnet = false;
    std::string code;  // not empty: the character code on the wire (--code)
};

class HostSimulator {
public:
    // dir receives the link to the pty's slave ("line"), the log and the
    // simulator's standard error.
    bool start(const std::string& binary, const std::string& dir, const HostOptions& options,
               std::string* error);
    ~HostSimulator();

    // The pty's slave device, for HARUMO_PORT0 or to open as a descriptor;
    // when listening, the address ("127.0.0.1:PORT").
    const std::string& slave() const { return slave_; }

    // One script command ("send TEXT", "say HANDLE TEXT", "raw 0d 0a", ...).
    void command(const std::string& line);

    // Reads what the simulator reported meanwhile; never waits.
    void pump();
    // The lines received from the program so far, as the simulator shows
    // them (UTF-8, control bytes as \xNN).
    const std::vector<std::string>& received() { pump(); return received_; }
    bool has_received(const std::string& text);

    bool running() { return child_.running(); }
    // The simulator's log (every line in both directions) and its errors.
    std::string report() const;

private:
    PipedChild child_;
    std::string dir_;
    std::string slave_;
    std::string partial_;
    std::vector<std::string> other_output_;
    std::vector<std::string> received_;
};

}  // namespace e2e
