// The telnet protocol of a network line, as a byte state machine: received
// bytes in, data bytes and the replies to send out. Options are agreed as
// RFC 1143 has it: every request that would change an option's state is
// answered, one that asks for the state already agreed is not, and no
// exchange of requests ever loops. This end agrees to what keeps 8-bit
// text whole (binary both ways, no go-ahead), tells its screen's size and
// kind (NAWS 80 × 25, TERMINAL-TYPE "dumb"), takes the host's echo only
// when the program counts on it, agrees a character set (CHARSET, RFC
// 2066: the line's own code, when the host offers it), lets the host mark
// its records (END-OF-RECORD), and refuses everything else.
//
// A host's GA, and its EOR once agreed, ends a prompt: the mark goes into
// the data where it came, as serial::PROMPT_MARK (a data byte of that
// value, a control character the received text drops anyway, is left
// out, so that the mark is never the host's text).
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

#include "platform/line/serial.h"
#include "platform/text/char_code.h"

namespace px {

namespace telnet_code {
constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, GA = 249, SE = 240,
                  EOR = 239;
constexpr uint8_t OPT_BINARY = 0, OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24, OPT_EOR = 25, OPT_NAWS = 31,
                  OPT_CHARSET = 42;
constexpr uint8_t TTYPE_IS = 0, TTYPE_SEND = 1;
constexpr uint8_t CHARSET_REQUEST = 1, CHARSET_ACCEPTED = 2, CHARSET_REJECTED = 3;
}  // namespace telnet_code

// The most bytes of a subnegotiation this end reads (a CHARSET request's
// list of names); a longer one is refused as a whole.
constexpr int TELNET_SUB_MAX = 512;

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
    char_code::Code code = char_code::Code::sjis;  // the line's, for CHARSET
    enum class Rx : uint8_t { data, cr, iac, option, sub, sub_iac } rx = Rx::data;
    uint8_t verb = 0;
    // The subnegotiation being read: its option, then its body; over when
    // it had more than TELNET_SUB_MAX bytes.
    uint8_t sub[TELNET_SUB_MAX] = {};
    int sub_len = 0;
    bool sub_over = false;
};

// A new connection; want_host_echo: the program takes the host's echo of
// a sent line off the line itself; code: the line's character code.
void telnet_reset(TelnetState& t, bool want_host_echo, char_code::Code code = char_code::Code::sjis);
// The name out of a CHARSET request's list that this end accepts for the
// code (IANA's names, in any case), as the host wrote it; empty when it
// offers none, or the request is not one (no names, too long).
std::string telnet_charset_choice(std::string_view request, bool over, char_code::Code code);
// What this end asks for when the connection is made.
std::string telnet_opening(TelnetState& t);
// Takes received bytes: data bytes are appended to data, replies to reply.
void telnet_receive(TelnetState& t, std::string_view in, std::string& data, std::string& reply);
// The program's echo setting changed: a request to the host when that no
// longer agrees with what is in force (empty when nothing is to be sent).
std::string telnet_want_host_echo(TelnetState& t, bool want);
// A line to send: data byte FFh doubled, a carriage return as the protocol
// wants it outside binary mode (CR NUL), and the line end: CR LF and LF as
// they are, a lone CR as CR NUL outside binary mode.
std::string telnet_encode_line(const TelnetState& t, std::string_view text, serial::LineEnd end);

}  // namespace px
