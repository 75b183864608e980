// The telnet protocol of a network line, as a byte state machine: received
// bytes in, data bytes and the replies to send out. Options are agreed as
// RFC 1143 has it: every request that would change an option's state is
// answered, one that asks for the state already agreed is not, and no
// exchange of requests ever loops. This end agrees to what keeps 8-bit
// text whole (binary both ways, no go-ahead), tells its screen's size and
// kind (NAWS 80 × 25, TERMINAL-TYPE "dumb"), takes the host's echo only
// when the program counts on it, and refuses everything else.
//
// Size and kind are agreed because hosts then format for this screen: a
// shell's programs lay out 80 columns and, told of a terminal that knows
// no escape sequences, send none (no colours, no cursor moves), where
// without them a host takes the size of nothing and a kind such as
// "network" or "xterm", and sends sequences the program can only drop.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace px {

namespace telnet_code {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_NAWS = 31;
constexpr uint8_t TTYPE_IS = 0, TTYPE_SEND = 1;
}  // namespace telnet_code

// The screen this end tells the host of.
constexpr int TELNET_COLUMNS = 80, TELNET_ROWS = 25;
constexpr const char* TELNET_TERMINAL_TYPE = "dumb";

// One option at one end, as RFC 1143 keeps it: its state, and whether the
// opposite of a request still being answered is wanted after it.
enum class TelnetQ : uint8_t { no, yes, want_no, want_yes };
struct TelnetOption {
    TelnetQ q = TelnetQ::no;
    bool opposite = false;
    bool on() const { return q == TelnetQ::yes; }
};

struct TelnetState {
    TelnetOption us[256];   // options this end performs (WILL/WONT)
    TelnetOption him[256];  // options the host performs (DO/DONT)
    bool want_host_echo = false;
    enum class Rx : uint8_t { data, cr, iac, option, sub, sub_iac } rx = Rx::data;
    uint8_t verb = 0;
    // The start of a subnegotiation: its option and first byte are all
    // this end looks at.
    uint8_t sub[2] = {};
    int sub_len = 0;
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
