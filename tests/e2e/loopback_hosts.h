// Hosts on the loopback address that misbehave, for the network lines:
// one that never answers a connection, one that asks for option changes
// without end and never reads, one that half-closes and then does nothing.
// Each listens on an ephemeral port of 127.0.0.1 and is gone with itself.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

// A port on 127.0.0.1 that nothing listens on: bound, then let go.
int closed_port();

// A listening socket whose backlog is full: a connection to it is never
// answered.
struct Unanswered {
    int listener = -1;
    std::vector<int> fillers;
    int port = 0;
    Unanswered();
    ~Unanswered();
};

// A telnet host that, once go is set, sends DO/DONT BINARY and WILL/WONT
// SGA over and over (each one asks for a change, so each wants an answer)
// and never reads a byte.
struct TogglingTelnetHost {
    int listener = -1;
    int port = 0;
    std::atomic<bool> stop{false}, go{false};
    std::atomic<long long> sent{0};  // bytes of requests the program took
    std::thread thread;
    TogglingTelnetHost();
    ~TogglingTelnetHost();
};

// A host that, once go is set, sends a line, then its end of the
// connection (FIN), and then nothing; it never closes its own side. closed
// tells when the program has closed its socket (the host read its end).
struct HalfClosingHost {
    int listener = -1;
    int port = 0;
    std::string line;
    std::atomic<bool> stop{false}, go{false};
    std::atomic<bool> half_closed{false}, closed{false};
    std::thread thread;
    explicit HalfClosingHost(std::string first_line);
    ~HalfClosingHost();
};

}  // namespace e2e
