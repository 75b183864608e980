/*
 * Converts text between UTF-8, CP932 and EUC-JP-MS through iconv, and cuts or prints it for the
 * host and its reports. The conversions share Converter::run, which gets a function for the source
 * code that says how many bytes to skip where iconv stops. Bad text therefore never throws: it
 * leaves a '?' and the conversion goes on behind it. An exception comes only from a code pair
 * iconv does not offer, when that converter is first used.
 */
#include "encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "platform/text/sjis_bytes.h"
#include "platform/text/utf8.h"

namespace hostsim {
namespace {

// Length of the UTF-8 sequence introduced by byte c (1 for stray bytes).
std::size_t utf8_length(unsigned char c) {
    const int n = utf8::sequence_length(c);
    return n == 0 ? 1 : static_cast<std::size_t>(n);
}

// Owns one iconv descriptor and closes it, so it cannot be copied: two owners would close it
// twice.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // bad_length tells how many input bytes to skip when a character
    // cannot be converted; each skipped character turns into '?'.
    template <typename BadLength>
    std::string run(std::string_view in, BadLength bad_length) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        // The descriptor is used again for each text, so it is put back to its initial state here,
        // and once more after an error.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            // Saved before the result is looked at, since iconv may have converted many characters
            // before it stopped.
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1)) continue;
            // The buffer was full. src and left already stand behind what was converted, so the
            // next round goes on from there.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence at the end).
            std::size_t skip = bad_length(std::string_view(src, left));
            // At least one byte and no more than are left: the loop always moves on and left
            // cannot wrap around.
            if (skip == 0 || skip > left) skip = 1;
            src += skip;
            left -= skip;
            out.push_back('?');
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

Converter& to_cp932_converter() {
    // One converter per thread, because an iconv descriptor holds state that two threads must not
    // share.
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& to_utf8_converter() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

Converter& cp932_to_euc_converter() {
    thread_local Converter c("EUC-JP-MS", "CP932");
    return c;
}

Converter& euc_to_cp932_converter() {
    thread_local Converter c("CP932", "EUC-JP-MS");
    return c;
}

Converter& utf8_to_euc_converter() {
    thread_local Converter c("EUC-JP-MS", "UTF-8");
    return c;
}

// Bytes to skip over an EUC-JP character that cannot be converted: the
// sequence as far as it goes.
std::size_t euc_bad_length(std::string_view rest) {
    auto c = [&](std::size_t i) { return static_cast<unsigned char>(rest[i]); };
    auto in_set = [&](std::size_t i) { return i < rest.size() && c(i) >= 0xA1 && c(i) <= 0xFE; };
    if (c(0) == 0x8E) return rest.size() >= 2 && c(1) >= 0xA1 && c(1) <= 0xDF ? 2 : 1;
    // A three-byte character is skipped only as far as its bytes are valid: 8F B0 41 skips two, so
    // the 'A' is still converted.
    if (c(0) == 0x8F) return in_set(1) ? (in_set(2) ? 3 : 2) : 1;
    if (c(0) >= 0xA1 && c(0) <= 0xFE) return in_set(1) ? 2 : 1;
    return 1;
}

}  // namespace

// The leading :: picks the global function; without it this one would call itself without end.
bool is_lead_byte(unsigned char c) { return ::is_lead_byte(c); }

std::string to_cp932(std::string_view utf8) {
    // For E3 81 41 the first byte promises three, but 41 does not continue the sequence, so two
    // bytes become one '?' and the 'A' stays.
    return to_cp932_converter().run(utf8, [](std::string_view rest) {
        std::size_t n = utf8_length(static_cast<unsigned char>(rest[0]));
        // Do not swallow bytes that do not continue the sequence.
        std::size_t i = 1;
        while (i < n && i < rest.size() && utf8::is_continuation(static_cast<unsigned char>(rest[i]))) ++i;
        return i;
    });
}

namespace {

std::size_t cp932_bad_length(std::string_view rest) {
    unsigned char c = static_cast<unsigned char>(rest[0]);
    // A well-formed pair that has no counterpart gives one '?' for both bytes. Otherwise only the
    // first byte goes, so a CR after a lone lead byte is kept.
    if (is_lead_byte(c) && rest.size() >= 2) {
        if (is_trail_byte(static_cast<unsigned char>(rest[1]))) return std::size_t{2};
    }
    return std::size_t{1};
}

std::size_t utf8_bad_length(std::string_view rest) {
    std::size_t n = utf8_length(static_cast<unsigned char>(rest[0]));
    std::size_t i = 1;
    while (i < n && i < rest.size() && utf8::is_continuation(static_cast<unsigned char>(rest[i]))) ++i;
    return i;
}

}  // namespace

std::string to_utf8(std::string_view cp932) { return to_utf8_converter().run(cp932, cp932_bad_length); }

// code keeps its old value when the name is unknown.
bool parse_wire_code(std::string_view name, WireCode& code) {
    if (name == "sjis") code = WireCode::sjis;
    else if (name == "utf-8") code = WireCode::utf8;
    else if (name == "euc-jp") code = WireCode::euc_jp;
    else return false;
    return true;
}

std::string cp932_to_wire(WireCode code, std::string_view cp932) {
    switch (code) {
    case WireCode::utf8: return to_utf8(cp932);
    case WireCode::euc_jp: return cp932_to_euc_converter().run(cp932, cp932_bad_length);
    // Passed on byte for byte, so malformed CP932 is not turned into '?' on this path.
    default: return std::string(cp932);
    }
}

std::string wire_to_cp932(WireCode code, std::string_view wire) {
    switch (code) {
    case WireCode::utf8: return to_cp932(wire);
    case WireCode::euc_jp: return euc_to_cp932_converter().run(wire, euc_bad_length);
    default: return std::string(wire);
    }
}

std::string utf8_to_wire(WireCode code, std::string_view utf8) {
    switch (code) {
    case WireCode::utf8: return std::string(utf8);
    case WireCode::euc_jp: return utf8_to_euc_converter().run(utf8, utf8_bad_length);
    default: return to_cp932(utf8);
    }
}

std::vector<std::string> split_chars(std::string_view s) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < s.size();) {
        // The second byte is taken whatever it is, so the pieces joined together always give the
        // input back.
        std::size_t n = (is_lead_byte(static_cast<unsigned char>(s[i])) && i + 1 < s.size()) ? 2 : 1;
        chars.emplace_back(s.substr(i, n));
        i += n;
    }
    return chars;
}

std::string printable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 characters whole; an escape byte
        // comes out as the four characters \x1b.
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string hex_bytes(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", c);
        // The space goes before each byte but the first, so none trails at the end.
        if (!out.empty()) out.push_back(' ');
        out += buf;
    }
    return out;
}

}  // namespace hostsim
