#include "encoding.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace hostsim {
namespace {

// Length of the UTF-8 sequence introduced by byte c (1 for stray bytes).
std::size_t utf8_length(unsigned char c) {
    if (c >= 0xF0 && c <= 0xF4) return 4;
    if (c >= 0xE0) return c <= 0xEF ? 3 : 1;
    if (c >= 0xC2) return 2;
    return 1;
}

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
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        char buf[1024];
        while (left > 0) {
            char* dst = buf;
            std::size_t room = sizeof buf;
            std::size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<std::size_t>(dst - buf));
            if (r != static_cast<std::size_t>(-1)) continue;
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence at the end).
            std::size_t skip = bad_length(std::string_view(src, left));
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
    thread_local Converter c("CP932", "UTF-8");
    return c;
}

Converter& to_utf8_converter() {
    thread_local Converter c("UTF-8", "CP932");
    return c;
}

}  // namespace

bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string to_cp932(std::string_view utf8) {
    return to_cp932_converter().run(utf8, [](std::string_view rest) {
        std::size_t n = utf8_length(static_cast<unsigned char>(rest[0]));
        // Do not swallow bytes that do not continue the sequence.
        std::size_t i = 1;
        while (i < n && i < rest.size() && (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) ++i;
        return i;
    });
}

std::string to_utf8(std::string_view cp932) {
    return to_utf8_converter().run(cp932, [](std::string_view rest) {
        unsigned char c = static_cast<unsigned char>(rest[0]);
        if (is_lead_byte(c) && rest.size() >= 2) {
            unsigned char t = static_cast<unsigned char>(rest[1]);
            if (t >= 0x40 && t <= 0xFC && t != 0x7F) return std::size_t{2};
        }
        return std::size_t{1};
    });
}

std::vector<std::string> split_chars(std::string_view s) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < s.size();) {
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
        if (!out.empty()) out.push_back(' ');
        out += buf;
    }
    return out;
}

}  // namespace hostsim
