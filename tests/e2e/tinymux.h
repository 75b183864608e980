// A TinyMUX game for the end-to-end tests, a server no one here wrote: a
// fresh game made in a temporary directory from the package's template,
// its server (netmux) started on 127.0.0.1 at a port the system hands out,
// and players of it driven by the test over plain sockets.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/drive_dir.h"

namespace e2e {

// One game and its server. The server and the helpers it starts run in a
// process group of their own, ended by stop() (and by the destructor).
class MuxGame {
public:
    MuxGame() = default;
    MuxGame(const MuxGame&) = delete;
    MuxGame& operator=(const MuxGame&) = delete;
    ~MuxGame() { stop(); }

    // netmux: the server; game_template: the package's game directory (its
    // texts). True once the server answers a connection with its welcome.
    bool start(const std::string& netmux, const std::string& game_template, std::string* why);
    int port() const { return port_; }
    // Ends the server and its helpers, waiting for each; the game's
    // directory goes with it unless keep() was called.
    void stop();
    void keep();
    // What the server logged, for a failure's report.
    std::string log() const;

    // Makes a character at the welcome screen: "create NAME PASSWORD",
    // then "QUIT".
    bool create_character(const std::string& name, const std::string& password, std::string* why);

private:
    bool start_at(const std::string& netmux, int port, std::string* why);
    void stop_server();

    std::unique_ptr<DriveDir> dir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// A player's connection driven by the test. It refuses every telnet option
// the server offers or asks for, except CHARSET when utf8 is set: then it
// agrees to it and accepts UTF-8 from the server's list, so that the
// server sends and takes UTF-8 (it sends anything else as "?").
class MuxPlayer {
public:
    MuxPlayer() = default;
    MuxPlayer(const MuxPlayer&) = delete;
    MuxPlayer& operator=(const MuxPlayer&) = delete;
    ~MuxPlayer() { close(); }

    // Connects and waits for the welcome screen (and, with utf8, for UTF-8
    // to be agreed).
    bool connect(int port, bool utf8, std::string* why);
    // "connect NAME PASSWORD", then waits until the player stands in the
    // first room.
    bool log_in(const std::string& name, const std::string& password, std::string* why);
    // The text and CR LF.
    void send_line(const std::string& text);
    // Reads until text has arrived after what earlier waits found; true
    // when it has, and then the next wait starts after it.
    bool wait_for(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Everything received, the telnet commands taken out.
    const std::string& received() const { return text_; }
    bool utf8_agreed() const { return utf8_agreed_; }
    void close();

private:
    void read_some(int wait_ms);
    void take(const std::string& bytes);
    void answer(unsigned char command, unsigned char option);
    void subnegotiation(const std::string& body);
    void send_raw(const std::string& bytes);

    int fd_ = -1;
    bool utf8_ = false, utf8_agreed_ = false;
    std::string pending_;  // bytes of a telnet command not yet whole
    std::string text_;
    size_t found_ = 0;
};

}  // namespace e2e
