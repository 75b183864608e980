// The host's side of the telnet protocol: what it asks for on a new
// connection, the IAC sequences taken out of what the front end sends,
// and its answers (each request answered once, never an answer to an
// answer).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

class TelnetPeer {
public:
    // A new connection: the requests the host sends first. With echo the
    // host offers to echo; it also asks for two options the front end is
    // expected to refuse (terminal type, window size). Each is added to
    // seen as "> IAC DO BINARY".
    std::string start(bool echo, std::vector<std::string>& seen);
    // Takes received bytes: data to data, answers to reply, and each
    // negotiation seen or sent as "< IAC DO BINARY" / "> IAC WILL SGA" to
    // seen.
    void receive(std::string_view in, std::string& data, std::string& reply, std::vector<std::string>& seen);
    // Whether the host echoes (ECHO is in force on its side).
    bool echo() const { return us_[1].on; }
    // Data for the wire: FFh doubled.
    static std::string escape(std::string_view data);
    // "IAC DO BINARY" for a three-byte command.
    static std::string describe(std::string_view command);

private:
    struct Option {
        bool on = false;
        bool asked = false;
        bool refused = false;
    };
    void ask(std::string& out, std::vector<std::string>* seen, unsigned char verb, unsigned char opt);
    void negotiate(unsigned char verb, unsigned char opt, std::string& reply, std::vector<std::string>& seen);

    Option us_[256];
    Option him_[256];
    bool offer_echo_ = false;
    enum class Rx { data, cr, iac, option, sub, sub_iac } rx_ = Rx::data;
    unsigned char verb_ = 0;
};

}  // namespace hostsim
