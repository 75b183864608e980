#include "platform/line/posix/telnet.h"

namespace px {
namespace {

using namespace telnet_code;

bool want_us(const TelnetState&, uint8_t opt) {
    return opt == OPT_BINARY || opt == OPT_SGA || opt == OPT_NAWS || opt == OPT_TTYPE;
}
bool want_him(const TelnetState& t, uint8_t opt) {
    return opt == OPT_BINARY || opt == OPT_SGA || (opt == OPT_ECHO && t.want_host_echo);
}

void put(std::string& out, uint8_t verb, uint8_t opt) {
    out += (char)IAC;
    out += (char)verb;
    out += (char)opt;
}

void put_sub(std::string& out, uint8_t opt, std::string_view body) {
    out += (char)IAC;
    out += (char)SB;
    out += (char)opt;
    for (char c : body) {
        out += c;
        if ((uint8_t)c == IAC) out += c;
    }
    out += (char)IAC;
    out += (char)SE;
}

// What this end says once it performs an option: the window's size as
// soon as NAWS is agreed (the terminal type waits to be asked for).
void now_on(const TelnetState& t, bool his_side, uint8_t opt, std::string& reply) {
    if (his_side || opt != OPT_NAWS || !t.us[OPT_NAWS].on()) return;
    const char size[4] = {(char)(TELNET_COLUMNS >> 8), (char)(TELNET_COLUMNS & 0xFF), (char)(TELNET_ROWS >> 8),
                          (char)(TELNET_ROWS & 0xFF)};
    put_sub(reply, OPT_NAWS, std::string_view(size, 4));
}

// A WILL, WONT, DO or DONT from the host, by the rules of RFC 1143. Only a
// request that changes the state gets an answer, so neither end can make
// the other loop.
void negotiate(TelnetState& t, uint8_t verb, uint8_t opt, std::string& reply) {
    const bool his_side = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    TelnetOption& o = his_side ? t.him[opt] : t.us[opt];
    const uint8_t yes = his_side ? DO : WILL, no = his_side ? DONT : WONT;
    if (enable) {
        switch (o.q) {
        case TelnetQ::no:
            if (his_side ? want_him(t, opt) : want_us(t, opt)) {
                o.q = TelnetQ::yes;
                put(reply, yes, opt);
                now_on(t, his_side, opt, reply);
            } else {
                put(reply, no, opt);
            }
            break;
        case TelnetQ::yes:
            break;
        case TelnetQ::want_no:
            // Our refusal answered by a yes: the host errs; it is off, or on
            // when we came to want it meanwhile.
            o.q = o.opposite ? TelnetQ::yes : TelnetQ::no;
            o.opposite = false;
            now_on(t, his_side, opt, reply);
            break;
        case TelnetQ::want_yes:
            if (o.opposite) {
                o.q = TelnetQ::want_no;
                o.opposite = false;
                put(reply, no, opt);
            } else {
                o.q = TelnetQ::yes;
                now_on(t, his_side, opt, reply);
            }
            break;
        }
        return;
    }
    switch (o.q) {
    case TelnetQ::no:
        break;
    case TelnetQ::yes:
        o.q = TelnetQ::no;
        put(reply, no, opt);
        break;
    case TelnetQ::want_no:
        if (o.opposite) {
            o.q = TelnetQ::want_yes;
            o.opposite = false;
            put(reply, yes, opt);
        } else {
            o.q = TelnetQ::no;
        }
        break;
    case TelnetQ::want_yes:
        o.q = TelnetQ::no;
        o.opposite = false;
        break;
    }
}

// This end comes to want an option on (or off) at the host's end or its
// own: a request when one is needed, or the wish queued behind the one
// being answered.
void ask(TelnetOption& o, bool on, uint8_t verb_on, uint8_t verb_off, uint8_t opt, std::string& out) {
    switch (o.q) {
    case TelnetQ::no:
        if (on) {
            o.q = TelnetQ::want_yes;
            put(out, verb_on, opt);
        }
        break;
    case TelnetQ::yes:
        if (!on) {
            o.q = TelnetQ::want_no;
            put(out, verb_off, opt);
        }
        break;
    case TelnetQ::want_no:
        o.opposite = on;
        break;
    case TelnetQ::want_yes:
        o.opposite = !on;
        break;
    }
}

// A subnegotiation has ended: the host asking for the terminal type gets
// it, while this end has agreed to tell it.
void subnegotiated(const TelnetState& t, std::string& reply) {
    if (t.sub_len >= 2 && t.sub[0] == OPT_TTYPE && t.sub[1] == TTYPE_SEND && t.us[OPT_TTYPE].on())
        put_sub(reply, OPT_TTYPE, std::string(1, (char)TTYPE_IS) + TELNET_TERMINAL_TYPE);
}

void sub_byte(TelnetState& t, uint8_t b) {
    if (t.sub_len < 2) t.sub[t.sub_len++] = b;
}

}  // namespace

void telnet_reset(TelnetState& t, bool want_host_echo) {
    t = TelnetState{};
    t.want_host_echo = want_host_echo;
}

std::string telnet_opening(TelnetState& t) {
    std::string out;
    ask(t.us[OPT_BINARY], true, WILL, WONT, OPT_BINARY, out);
    ask(t.him[OPT_BINARY], true, DO, DONT, OPT_BINARY, out);
    ask(t.us[OPT_SGA], true, WILL, WONT, OPT_SGA, out);
    ask(t.him[OPT_SGA], true, DO, DONT, OPT_SGA, out);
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
                if (b == '\r' && !t.him[OPT_BINARY].on()) t.rx = TelnetState::Rx::cr;
            }
            break;
        case TelnetState::Rx::iac:
            if (b == IAC) {
                data += (char)b;
                t.rx = TelnetState::Rx::data;
            } else if (b >= WILL && b <= DONT) {
                t.verb = b;
                t.rx = TelnetState::Rx::option;
            } else if (b == SB) {
                t.sub_len = 0;
                t.rx = TelnetState::Rx::sub;
            } else {
                // Every other command (NOP, GA, a data mark, a stray SE)
                // carries nothing for the text.
                t.rx = TelnetState::Rx::data;
            }
            break;
        case TelnetState::Rx::option:
            negotiate(t, t.verb, b, reply);
            t.rx = TelnetState::Rx::data;
            break;
        case TelnetState::Rx::sub:
            if (b == IAC) t.rx = TelnetState::Rx::sub_iac;
            else sub_byte(t, b);
            break;
        case TelnetState::Rx::sub_iac:
            if (b == SE) {
                t.rx = TelnetState::Rx::data;
                subnegotiated(t, reply);
            } else if (b == IAC) {
                sub_byte(t, b);
                t.rx = TelnetState::Rx::sub;
            } else {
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
    ask(t.him[OPT_ECHO], want, DO, DONT, OPT_ECHO, out);
    return out;
}

std::string telnet_encode_line(const TelnetState& t, std::string_view text) {
    const bool binary = t.us[OPT_BINARY].on();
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
