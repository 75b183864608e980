#include "platform/posix/telnet.h"

namespace px {
namespace {

using namespace telnet_code;

bool want_us(const TelnetState&, uint8_t opt) { return opt == OPT_BINARY || opt == OPT_SGA; }
bool want_him(const TelnetState& t, uint8_t opt) { return opt == OPT_BINARY || opt == OPT_SGA || (opt == OPT_ECHO && t.want_host_echo); }

void put(std::string& out, uint8_t verb, uint8_t opt) {
    out += (char)IAC;
    out += (char)verb;
    out += (char)opt;
}

// One option request or answer. A request that matches what is in force,
// or an answer to our own request, is never answered: neither end can
// make the other loop.
void negotiate(TelnetState& t, uint8_t verb, uint8_t opt, std::string& reply) {
    const bool his_side = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    TelnetOption& o = his_side ? t.him[opt] : t.us[opt];
    const bool wanted = his_side ? want_him(t, opt) : want_us(t, opt);
    const uint8_t yes = his_side ? DO : WILL, no = his_side ? DONT : WONT;
    if (o.asked) {
        o.asked = false;
        o.on = enable && wanted;
        return;
    }
    if (enable == o.on) return;
    if (!enable) {
        o.on = false;
        put(reply, no, opt);
        return;
    }
    if (wanted) {
        o.on = true;
        put(reply, yes, opt);
    } else if (!o.refused) {
        o.refused = true;
        put(reply, no, opt);
    }
}

void ask(TelnetState& t, std::string& out, uint8_t verb, uint8_t opt) {
    TelnetOption& o = verb == DO || verb == DONT ? t.him[opt] : t.us[opt];
    o.asked = true;
    put(out, verb, opt);
}

}  // namespace

void telnet_reset(TelnetState& t, bool want_host_echo) {
    t = TelnetState{};
    t.want_host_echo = want_host_echo;
}

std::string telnet_opening(TelnetState& t) {
    std::string out;
    ask(t, out, WILL, OPT_BINARY);
    ask(t, out, DO, OPT_BINARY);
    ask(t, out, WILL, OPT_SGA);
    ask(t, out, DO, OPT_SGA);
    return out;
}

void telnet_receive(TelnetState& t, std::string_view in, std::string& data, std::string& reply) {
    for (char ch : in) {
        const uint8_t b = (uint8_t)ch;
        switch (t.rx) {
        case TelnetState::Rx::cr:
            t.rx = TelnetState::Rx::data;
            if (b == 0) break;  // CR NUL is a carriage return alone
            [[fallthrough]];
        case TelnetState::Rx::data:
            if (b == IAC) {
                t.rx = TelnetState::Rx::iac;
            } else {
                data += (char)b;
                if (b == '\r' && !t.him[OPT_BINARY].on) t.rx = TelnetState::Rx::cr;
            }
            break;
        case TelnetState::Rx::iac:
            if (b == IAC) {
                data += (char)b;
                t.rx = TelnetState::Rx::data;
            } else if (b >= WILL && b <= DONT) {
                t.verb = b;
                t.rx = TelnetState::Rx::option;
            } else {
                // SB begins a subnegotiation; every other command (NOP, GA,
                // a data mark, a stray SE) carries nothing for the text.
                t.rx = b == SB ? TelnetState::Rx::sub : TelnetState::Rx::data;
            }
            break;
        case TelnetState::Rx::option:
            negotiate(t, t.verb, b, reply);
            t.rx = TelnetState::Rx::data;
            break;
        case TelnetState::Rx::sub:
            // No subnegotiation is taken up: its bytes are passed over.
            if (b == IAC) t.rx = TelnetState::Rx::sub_iac;
            break;
        case TelnetState::Rx::sub_iac:
            if (b == SE) t.rx = TelnetState::Rx::data;
            else if (b == IAC) t.rx = TelnetState::Rx::sub;
            else {
                // A command inside: the host forgot its SE. Taken as the
                // command it is, so the text after it is not lost.
                t.rx = TelnetState::Rx::iac;
                telnet_receive(t, std::string_view(&ch, 1), data, reply);
            }
            break;
        }
    }
}

std::string telnet_want_host_echo(TelnetState& t, bool want) {
    std::string out;
    if (t.want_host_echo == want) return out;
    t.want_host_echo = want;
    TelnetOption& o = t.him[OPT_ECHO];
    o.refused = false;
    if (!o.asked && o.on != want) ask(t, out, want ? DO : DONT, OPT_ECHO);
    return out;
}

std::string telnet_encode_line(const TelnetState& t, std::string_view text) {
    const bool binary = t.us[OPT_BINARY].on;
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        out += c;
        if ((uint8_t)c == IAC) out += c;
        else if (c == '\r' && !binary) out += '\0';
    }
    out += '\r';
    if (!binary) out += '\0';
    return out;
}

}  // namespace px
