// The telnet state machine on any bytes from a host, in any pieces. The
// pieces never change the outcome; the text is never longer than what came;
// every reply is one option command or one subnegotiation (the window's
// size, the terminal type), never more of either than the host sent
// commands; a prompt mark stands only for a command; a line sent and read
// back by the other end is the line again, with its line end.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/line/posix/telnet.h"

namespace {

using namespace px::telnet_code;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "\n==== rule broken: %s\n", what.c_str());
    std::abort();
}

std::string hex(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x ", c);
        out += b;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool host_echo = data[0] & 1;
    const size_t step = 1 + (data[0] >> 1) % 7;  // the size of the pieces
    const std::string in((const char*)data + 1, size - 1);

    px::TelnetState whole, pieces;
    px::telnet_reset(whole, host_echo);
    px::telnet_reset(pieces, host_echo);
    std::string d1, r1, d2, r2;
    px::telnet_receive(whole, in, d1, r1);
    for (size_t i = 0; i < in.size(); i += step) px::telnet_receive(pieces, in.substr(i, step), d2, r2);
    if (d1 != d2 || r1 != r2) fail("the pieces changed the outcome: " + hex(in));
    if (d1.size() > in.size()) fail("more text than bytes: " + hex(in));

    size_t commands = 0;
    for (size_t i = 0; i + 1 < in.size(); ++i)
        if ((uint8_t)in[i] == IAC) ++commands;
    size_t replies = 0, subs = 0;
    for (size_t i = 0; i < r1.size();) {
        if (i + 2 >= r1.size() || (uint8_t)r1[i] != IAC) fail("a reply that is no command: " + hex(r1));
        const uint8_t verb = (uint8_t)r1[i + 1];
        if (verb >= WILL && verb <= DONT) {
            ++replies;
            i += 3;
            continue;
        }
        ++subs;
        if (verb != SB) fail("a reply that is neither an option command nor a subnegotiation: " + hex(r1));
        const size_t end = r1.find("\xff\xf0", i + 3);
        if (end == std::string::npos) fail("a subnegotiation without its end: " + hex(r1));
        i = end + 2;
    }
    if (replies > commands || subs > commands) fail("replies " + hex(r1) + " to " + hex(in));

    // A prompt mark is the only byte of its value in the text, and never
    // more of them than the host sent commands.
    std::string text;
    for (char c : d1)
        if ((uint8_t)c != serial::PROMPT_MARK) text += c;
    if (d1.size() - text.size() > commands) fail("more prompt marks than commands: " + hex(in));

    // The received text sent back as a line: the far end, in the binary
    // mode agreed for this direction, reads the text and the line end.
    for (serial::LineEnd end : {serial::LineEnd::cr, serial::LineEnd::crlf, serial::LineEnd::lf}) {
        const std::string sent = px::telnet_encode_line(whole, text, end);
        px::TelnetState far;
        px::telnet_reset(far, false);
        far.him[OPT_BINARY].q = whole.us[OPT_BINARY].q;
        std::string back, far_reply;
        px::telnet_receive(far, sent, back, far_reply);
        if (back != text + std::string(serial::line_end_bytes(end)) || !far_reply.empty())
            fail("the line " + hex(text) + " came back as " + hex(back));
    }
    return 0;
}
