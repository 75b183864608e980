/*
 * Keeps the telnet state of one connection: start() resets it and builds the opening requests,
 * receive() separates data from commands byte by byte, and negotiate() settles each option. us_
 * holds the options of the host's side and him_ those of the other side, both indexed by option
 * number. The parser state lasts between receive() calls, so a sequence may be split over two
 * reads. Nothing is sent here: the bytes to send are handed back in strings.
 */
#include "telnet.h"

namespace hostsim {
namespace {

constexpr unsigned char IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr unsigned char BINARY = 0, ECHO_OPT = 1, SGA = 3, TTYPE = 24, NAWS = 31;

std::string command(unsigned char verb, unsigned char opt) {
    return std::string{static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(opt)};
}

}  // namespace

std::string TelnetPeer::describe(std::string_view c) {
    if (c.size() != 3) return "IAC ?";
    std::string verb;
    switch (static_cast<unsigned char>(c[1])) {
    case WILL: verb = "WILL"; break;
    case WONT: verb = "WONT"; break;
    case DO: verb = "DO"; break;
    default: verb = "DONT"; break;
    }
    std::string opt;
    switch (static_cast<unsigned char>(c[2])) {
    case BINARY: opt = "BINARY"; break;
    case ECHO_OPT: opt = "ECHO"; break;
    case SGA: opt = "SGA"; break;
    case TTYPE: opt = "TTYPE"; break;
    case NAWS: opt = "NAWS"; break;
    default: opt = std::to_string(static_cast<unsigned char>(c[2]));
    }
    return "IAC " + verb + " " + opt;
}

std::string TelnetPeer::escape(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        out += c;
        if (static_cast<unsigned char>(c) == IAC) out += c;
    }
    return out;
}

void TelnetPeer::ask(std::string& out, std::vector<std::string>* seen, unsigned char verb, unsigned char opt) {
    // DO and DONT are about what the other side does, WILL and WONT about the host, which picks
    // the table.
    Option& o = verb == DO || verb == DONT ? him_[opt] : us_[opt];
    o.asked = true;
    std::string c = command(verb, opt);
    if (seen) seen->push_back("> " + describe(c));
    out += c;
}

// The reset drops a half-read sequence or agreed options of the previous connection. Without echo
// the result is six requests of three bytes, 18 in all.
std::string TelnetPeer::start(bool echo, std::vector<std::string>& seen) {
    *this = TelnetPeer{};
    offer_echo_ = echo;
    std::string out;
    for (auto [verb, opt] : {std::pair{WILL, BINARY}, {DO, BINARY}, {WILL, SGA}, {DO, SGA}}) ask(out, &seen, verb, opt);
    if (echo) ask(out, &seen, WILL, ECHO_OPT);
    ask(out, &seen, DO, TTYPE);
    ask(out, &seen, DO, NAWS);
    return out;
}

void TelnetPeer::negotiate(unsigned char verb, unsigned char opt, std::string& reply, std::vector<std::string>& seen) {
    seen.push_back("< " + describe(command(verb, opt)));
    const bool his_side = verb == WILL || verb == WONT;
    const bool enable = verb == WILL || verb == DO;
    Option& o = his_side ? him_[opt] : us_[opt];
    const bool wanted = opt == BINARY || opt == SGA || (!his_side && opt == ECHO_OPT && offer_echo_);
    // This is the reply to the host's own request, so it only settles the state. After DO BINARY,
    // an incoming WILL BINARY turns the option on and sends nothing; answering it could start an
    // endless exchange.
    if (o.asked) {
        o.asked = false;
        o.on = enable && wanted;
        return;
    }
    // A request for the state already in force gets no answer, which also prevents loops.
    if (enable == o.on) return;
    auto answer = [&](unsigned char v) {
        std::string c = command(v, opt);
        seen.push_back("> " + describe(c));
        reply += c;
    };
    if (!enable) {
        o.on = false;
        answer(his_side ? DONT : WONT);
    } else if (wanted || (!his_side && opt == ECHO_OPT)) {
        // Asked to echo, the host does.
        o.on = true;
        answer(his_side ? DO : WILL);
    } else if (!o.refused) {
        // An unwanted option is refused once; repeats are met with silence.
        o.refused = true;
        answer(his_side ? DONT : WONT);
    }
}

void TelnetPeer::receive(std::string_view in, std::string& data, std::string& reply, std::vector<std::string>& seen) {
    for (char ch : in) {
        const unsigned char b = static_cast<unsigned char>(ch);
        switch (rx_) {
        case Rx::cr:
            rx_ = Rx::data;
            // CR NUL stands for a bare CR, which has already been passed on, so the NUL is
            // dropped. Any other byte is handled as data, including an IAC.
            if (b == 0) break;
            [[fallthrough]];
        case Rx::data:
            if (b == IAC) {
                rx_ = Rx::iac;
            } else {
                data += ch;
                // In binary mode a NUL after CR is real data and must stay.
                if (b == '\r' && !him_[BINARY].on) rx_ = Rx::cr;
            }
            break;
        case Rx::iac:
            if (b == IAC) {
                data += ch;
                rx_ = Rx::data;
            } else if (b >= WILL && b <= DONT) {
                verb_ = b;
                rx_ = Rx::option;
            } else {
                // Subnegotiations are skipped up to IAC SE; other commands end with this byte.
                rx_ = b == SB ? Rx::sub : Rx::data;
            }
            break;
        case Rx::option:
            negotiate(verb_, b, reply, seen);
            rx_ = Rx::data;
            break;
        case Rx::sub:
            if (b == IAC) rx_ = Rx::sub_iac;
            break;
        case Rx::sub_iac:
            rx_ = b == SE ? Rx::data : Rx::sub;
            break;
        }
    }
}

}  // namespace hostsim
