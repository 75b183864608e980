#include "platform/line/posix/line_code.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "platform/line/posix/port_setting.h"
#include "platform/text/sjis_bytes.h"

namespace px {

char_code::Code locale_code() {
    // The program's own locale stays as it is: the user's is looked at
    // and put back.
    const char* was = setlocale(LC_CTYPE, nullptr);
    const std::string before = was ? was : "C";
    setlocale(LC_CTYPE, "");
    const std::string codeset = nl_langinfo(CODESET);
    setlocale(LC_CTYPE, before.c_str());
    if (strcasecmp(codeset.c_str(), "UTF-8") == 0 || strcasecmp(codeset.c_str(), "UTF8") == 0)
        return char_code::Code::utf8;
    if (strcasecmp(codeset.c_str(), "EUC-JP") == 0 || strcasecmp(codeset.c_str(), "eucJP") == 0)
        return char_code::Code::euc_jp;
    return char_code::Code::sjis;
}

bool line_code_setting(int port, char_code::Code& code, std::string& wrong) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_CODE%d", port);
    const char* v = std::getenv(name);
    // A command runs on this machine, and speaks its locale's code; a host
    // elsewhere is taken to speak Shift-JIS until the user says otherwise.
    code = kind_of(port_setting(port)) == Kind::exec ? locale_code() : char_code::Code::sjis;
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

std::string code_byte(char_code::Code code, ByteCoder& coder, uint8_t b, CodedLine& line) {
    // The LF of a CR LF line end is the end's still.
    if (coder.line_ended && coder.ended_by_cr && b == '\n') {
        coder.ended_by_cr = false;
        return "\n";
    }
    if (coder.line_ended) {
        line = CodedLine{};
        coder.line_ended = false;
    }
    if (coder.lead == 0 && is_lead_byte(b)) {
        coder.lead = b;
        return {};
    }
    // The line's end (CR, CR LF or LF) is no part of its text; a lead byte
    // before it stands alone.
    const bool end = b == '\r' || b == '\n';
    std::string ch;
    if (coder.lead) ch += (char)coder.lead;
    if (!end) ch += (char)b;
    coder.lead = 0;
    CodedLine one;
    code_line(code, ch, one);
    line.wire += one.wire;
    line.as_sent += one.as_sent;
    line.unheld += one.unheld;
    if (!end) return one.wire;
    coder.line_ended = true;
    coder.ended_by_cr = b == '\r';
    return one.wire + (char)b;
}

}  // namespace px
