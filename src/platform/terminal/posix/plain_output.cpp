// Answers to --help and --version: standard output (the terminal when the
// line is standard output) in the encoding of the user's locale, written
// before the terminal is taken.
#include "platform/terminal/plain_output.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "platform/text/cp932.h"
#include "platform/terminal/posix/locale_text.h"
#include "platform/terminal/posix/terminal.h"

namespace px {
namespace {

// "Shift_JIS" and "shift-jis" alike: upper case, without "-" and "_".
std::string plain_name(std::string_view codeset) {
    std::string out;
    for (char c : codeset)
        if (c != '-' && c != '_') out += (char)std::toupper((unsigned char)c);
    return out;
}

// Each character on its own, so that one without a form costs only itself.
std::string from_utf8_to(const std::string& utf8, iconv_t cd) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        size_t start = i;
        cp932::decode_utf8(utf8, i);
        if (i == start) break;  // a sequence cut off at the end
        std::string one = utf8.substr(start, i - start);
        char* in = one.data();
        size_t in_left = one.size();
        char buf[16];
        char* o = buf;
        size_t o_left = sizeof buf;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &in, &in_left, &o, &o_left) == (size_t)-1 || iconv(cd, nullptr, nullptr, &o, &o_left) == (size_t)-1)
            out += '?';
        else
            out.append(buf, (size_t)(o - buf));
    }
    return out;
}

}  // namespace

std::string for_codeset(std::string_view sjis, std::string_view codeset) {
    std::string name = plain_name(codeset);
    if (name == "SHIFTJIS" || name == "SJIS" || name == "CP932" || name == "WINDOWS31J" || name == "MSKANJI")
        return std::string(sjis);
    std::string utf8 = cp932::to_utf8(sjis);
    if (name.empty() || name == "UTF8" || name == "ANSIX3.41968" || name == "ASCII" || name == "USASCII")
        return utf8;
    // The Microsoft form of EUC-JP has the characters CP932 adds.
    iconv_t cd = name == "EUCJP" ? iconv_open("EUC-JP-MS", "UTF-8") : (iconv_t)-1;
    if (cd == (iconv_t)-1) cd = iconv_open(std::string(codeset).c_str(), "UTF-8");
    if (cd == (iconv_t)-1) return utf8;
    std::string out = from_utf8_to(utf8, cd);
    iconv_close(cd);
    return out;
}

}  // namespace px

namespace plat {

// Standard output, unless it is the line: then the terminal.
void print_file_name(std::string_view name) { px::write_console(name); }

void print_plain(std::string_view sjis) {
    const char* was = setlocale(LC_CTYPE, nullptr);
    std::string before = was ? was : "C";
    setlocale(LC_CTYPE, "");
    std::string out = px::for_codeset(sjis, nl_langinfo(CODESET));
    setlocale(LC_CTYPE, before.c_str());
    print_file_name(out);
}

}  // namespace plat
