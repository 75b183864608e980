#include "platform/line/posix/telnet.h"

#include <strings.h>

namespace px {
namespace {

using namespace telnet_code;

bool want_us(const TelnetState&, uint8_t opt) {
    return opt == OPT_BINARY || opt == OPT_SGA || opt == OPT_NAWS || opt == OPT_TTYPE || opt == OPT_CHARSET;
}
bool want_him(const TelnetState& t, uint8_t opt) {
    return opt == OPT_BINARY || opt == OPT_SGA || (opt == OPT_ECHO && t.want_host_echo) || opt == OPT_EOR ||
           opt == OPT_CHARSET;
}

// The names a host may give each code by, as IANA registers them (with
// the names Windows gives its form of Shift-JIS).
constexpr const char* UTF8_NAMES[] = {"UTF-8", "csUTF8"};
constexpr const char* EUC_JP_NAMES[] = {"EUC-JP", "csEUCPkdFmtJapanese",
                                        "Extended_UNIX_Code_Packed_Format_for_Japanese"};
constexpr const char* SJIS_NAMES[] = {"Shift_JIS", "MS_Kanji", "csShiftJIS", "Windows-31J", "csWindows31J",
                                      "CP932"};

bool names_code(std::string_view name, char_code::Code code) {
    auto among = [name](const auto& names) {
        for (const char* n : names)
            if (name.size() == std::char_traits<char>::length(n) && strncasecmp(name.data(), n, name.size()) == 0)
                return true;
        return false;
    };
    switch (code) {
    case char_code::Code::utf8: return among(UTF8_NAMES);
    case char_code::Code::euc_jp: return among(EUC_JP_NAMES);
    case char_code::Code::sjis: return among(SJIS_NAMES);
    }
    return false;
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
// it, while this end has agreed to tell it; a request for a character set
// gets the line's code, or a refusal, once CHARSET is agreed either way.
void subnegotiated(const TelnetState& t, std::string& reply) {
    if (t.sub_len >= 2 && t.sub[0] == OPT_TTYPE && t.sub[1] == TTYPE_SEND && t.us[OPT_TTYPE].on())
        put_sub(reply, OPT_TTYPE, std::string(1, (char)TTYPE_IS) + TELNET_TERMINAL_TYPE);
    if (t.sub_len >= 2 && t.sub[0] == OPT_CHARSET && t.sub[1] == CHARSET_REQUEST &&
        (t.us[OPT_CHARSET].on() || t.him[OPT_CHARSET].on())) {
        const std::string_view request((const char*)t.sub + 2, (size_t)t.sub_len - 2);
        const std::string name = telnet_charset_choice(request, t.sub_over, t.code);
        if (name.empty()) put_sub(reply, OPT_CHARSET, std::string(1, (char)CHARSET_REJECTED));
        else put_sub(reply, OPT_CHARSET, std::string(1, (char)CHARSET_ACCEPTED) + name);
    }
}

void sub_byte(TelnetState& t, uint8_t b) {
    if (t.sub_len < TELNET_SUB_MAX) t.sub[t.sub_len++] = b;
    else t.sub_over = true;
}

}  // namespace

void telnet_reset(TelnetState& t, bool want_host_echo, char_code::Code code) {
    t = TelnetState{};
    t.want_host_echo = want_host_echo;
    t.code = code;
}

std::string telnet_charset_choice(std::string_view request, bool over, char_code::Code code) {
    if (over) return {};
    // "[TTABLE]" and its version byte ask for a translation table as well:
    // this end takes only a named set.
    constexpr std::string_view TTABLE = "[TTABLE]";
    if (request.substr(0, TTABLE.size()) == TTABLE)
        request.remove_prefix(request.size() > TTABLE.size() ? TTABLE.size() + 1 : request.size());
    if (request.size() < 2) return {};
    const char separator = request[0];
    request.remove_prefix(1);
    while (!request.empty()) {
        const size_t end = request.find(separator);
        const std::string_view name = request.substr(0, end);
        if (!name.empty() && names_code(name, code)) return std::string(name);
        if (end == std::string_view::npos) break;
        request.remove_prefix(end + 1);
    }
    return {};
}

std::string telnet_opening(TelnetState& t) {
    std::string out;
    ask(t.us[OPT_BINARY], true, WILL, WONT, OPT_BINARY, out);
    ask(t.him[OPT_BINARY], true, DO, DONT, OPT_BINARY, out);
    ask(t.us[OPT_SGA], true, WILL, WONT, OPT_SGA, out);
    ask(t.him[OPT_SGA], true, DO, DONT, OPT_SGA, out);
    // A host that speaks Shift-JIS unasked needs no agreeing; for any other
    // code this end offers to agree one, for the host to ask.
    if (t.code != char_code::Code::sjis) ask(t.us[OPT_CHARSET], true, WILL, WONT, OPT_CHARSET, out);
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
            } else if (b == serial::PROMPT_MARK) {
                // the host's own control byte, dropped with the others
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
                t.sub_over = false;
                t.rx = TelnetState::Rx::sub;
            } else {
                // The end of a prompt, where it came; every other command
                // (NOP, a data mark, a stray SE, an EOR not agreed) carries
                // nothing for the text.
                if (b == GA || (b == EOR && t.him[OPT_EOR].on())) data += (char)serial::PROMPT_MARK;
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

std::string telnet_encode_line(const TelnetState& t, std::string_view text, serial::LineEnd end) {
    const bool binary = t.us[OPT_BINARY].on();
    std::string out;
    out.reserve(text.size() + 4);
    for (char c : text) {
        out += c;
        if ((uint8_t)c == IAC) out += c;
        else if (c == '\r' && !binary) out += '\0';
    }
    // Outside binary mode a CR is followed by LF or NUL: CR LF goes as it
    // is, in both modes.
    out += serial::line_end_bytes(end);
    if (end == serial::LineEnd::cr && !binary) out += '\0';
    return out;
}

}  // namespace px
