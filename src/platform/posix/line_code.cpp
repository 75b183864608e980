/*
 * Picks a port's character code from the environment and turns an outgoing Shift-JIS line into
 * wire bytes, decoding those again to show what the host receives.
 */
#include "platform/posix/line_code.h"

#include <cstdio>
#include <cstdlib>

namespace px {

bool line_code_setting(int port, char_code::Code& code, std::string& wrong) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_CODE%d", port);
    const char* v = std::getenv(name);
    // Set before the checks, so an unset or empty variable leaves Shift-JIS.
    code = char_code::Code::sjis;
    if (!v || !*v) return true;
    if (char_code::parse_code(v, code)) return true;
    wrong = std::string(name) + "=" + v;
    return false;
}

void code_line(char_code::Code code, std::string_view sjis, CodedLine& out) {
    out.wire = char_code::encode(code, sjis, &out.unheld);
    if (code == char_code::Code::sjis) {
        out.as_sent.assign(sjis);
        return;
    }
    char_code::Decoder back;
    char_code::decoder_reset(back, code);
    out.as_sent = char_code::decode_text(back, out.wire);
}

}  // namespace px
