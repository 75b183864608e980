// The telnet protocol of a network line, as a byte state machine: received
// bytes in, data bytes and the replies to send out. It answers each option
// request once, agrees to what keeps 8-bit text whole (binary both ways,
// no go-ahead), takes the host's echo only when the program counts on it,
// and refuses everything else.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace px {

namespace telnet_code {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3;
}  // namespace telnet_code

struct TelnetOption {
    bool on = false;       // in force
    bool asked = false;    // our request awaits its answer
    bool refused = false;  // refused once: a repeated request gets no reply
};

struct TelnetState {
    TelnetOption us[256];   // options this end performs (WILL/WONT)
    TelnetOption him[256];  // options the host performs (DO/DONT)
    bool want_host_echo = false;
    enum class Rx : uint8_t { data, cr, iac, option, sub, sub_iac } rx = Rx::data;
    uint8_t verb = 0;
};

// A new connection; want_host_echo: the program takes the host's echo of
// a sent line off the line itself.
void telnet_reset(TelnetState& t, bool want_host_echo);
// What this end asks for when the connection is made.
std::string telnet_opening(TelnetState& t);
// Takes received bytes: data bytes are appended to data, replies to reply.
void telnet_receive(TelnetState& t, std::string_view in, std::string& data, std::string& reply);
// The program's echo setting changed: a request to the host when that no
// longer agrees with what is in force (empty when nothing is to be sent).
std::string telnet_want_host_echo(TelnetState& t, bool want);
// A line to send: data byte FFh doubled, a carriage return as the protocol
// wants it outside binary mode, and the line end (a carriage return).
std::string telnet_encode_line(const TelnetState& t, std::string_view text);

}  // namespace px
