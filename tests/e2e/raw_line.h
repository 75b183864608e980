// A line the test holds itself: the master side of a pty whose slave the
// program opens, so that the bytes the program sends can be checked one by
// one (the host simulator reports whole lines only).
#pragma once

#include <string>

namespace e2e {

class RawLine {
public:
    RawLine();
    ~RawLine();
    RawLine(const RawLine&) = delete;
    RawLine& operator=(const RawLine&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slave() const { return slave_; }

    // Everything the program has sent so far.
    const std::string& received();
    void send(const std::string& bytes);
    // The bytes sent that the program's side has not read yet.
    int unread() const;
    // The line's modes as they are now (the termios record's bytes), for
    // comparing before and after; empty when they cannot be read.
    std::string settings() const;

private:
    int master_ = -1;
    int keep_slave_ = -1;  // holds the slave open so that reads never see a hangup
    std::string slave_;
    std::string received_;
};

// Bytes as hex pairs ("82 b1 0d"), for messages.
std::string hex(const std::string& bytes);

}  // namespace e2e
