// The host's event loop: one poll() over the pty master and the script
// input, answering the front end while scripts and the demo run.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "conference.h"
#include "demo.h"
#include "encoding.h"
#include "line_end.h"
#include "pty.h"
#include "script.h"
#include "telnet.h"

namespace hostsim {

struct Options {
    // Texts UTF-8, as given on the command line.
    std::string link;
    std::string pattern = "[::]";
    bool echo = false;
    std::string handle = "あなた";
    std::optional<std::string> script;  // a file, or "-" for standard input
    bool demo = false;
    std::string log;
    bool quiet = false;
    bool nobody = false;
    std::optional<unsigned> seed;
    // After the script is done: how long the line may stay closed before the
    // front end counts as gone for good.
    long linger_ms = 5000;
    // The line: a pty (the default), "[HOST:]PORT" to listen on, or
    // standard input and output.
    std::string listen;
    bool telnet = false;  // with listen: the telnet protocol on the connection
    bool stdio = false;
    // The character code on the wire; inside, all is CP932 as ever.
    WireCode code = WireCode::sjis;
};

class Server : public ScriptHost, public LineSink {
public:
    explicit Server(Options opt);
    ~Server() override;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Runs until the end; returns the exit code.
    int run();

    void send_raw(std::string bytes) override;
    void send_line(std::string cp932) override;
    void send_text(std::string_view utf8) override;
    Conference& conference() override { return conf_; }
    void flood(long lines) override { flood_left_ += lines; }
    void hangup() override;
    bool busy() const override { return flood_left_ > 0 || hangup_pending_; }

private:
    int setup();
    void read_pty(Clock::time_point now, bool hup);
    void take_bytes(const std::string& data, Clock::time_point now);
    void take_line(std::string raw, Clock::time_point now);
    void read_script_input();
    void take_script_text(std::string_view text);
    // Moves scripts, floods and the demo on; returns an exit code when the
    // program is to end.
    std::optional<int> advance(Clock::time_point now);
    // Whether what was sent is still on its way to the front end, which is
    // worth waiting for until deadline before closing the line.
    bool delivering(Clock::time_point now, Clock::time_point deadline);
    void log(char direction, std::string_view utf8);
    void remove_link();
    // A new connection (or the pty's slave opened again).
    void connected(Clock::time_point now);
    // Data from the front end, the telnet protocol taken out.
    void take_received(const std::string& data, Clock::time_point now);

    Options opt_;
    std::unique_ptr<LineEnd> line_;
    PtyMaster* pty_ = nullptr;  // line_ when it is a pty
    std::optional<TelnetPeer> telnet_;
    Conference conf_;
    std::optional<Script> script_;
    std::optional<Demo> demo_;
    std::mt19937 rng_;
    std::FILE* log_ = nullptr;
    bool link_made_ = false;

    std::string inbuf_;
    bool after_cr_ = false;
    bool was_present_ = false;
    Clock::time_point absent_since_{};

    long flood_left_ = 0;
    bool hangup_pending_ = false;
    Clock::time_point hangup_deadline_{};
    bool quitting_ = false;
    int exit_code_ = 0;  // once quitting
    Clock::time_point quit_deadline_{};
    bool script_done_ = false;
    std::optional<Clock::time_point> settled_since_;

    int script_fd_ = -1;
    std::string script_buf_;
    int script_line_no_ = 0;
};

}  // namespace hostsim
