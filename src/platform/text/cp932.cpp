/*
 * Converts text between CP932 and UTF-8 one character at a time, with a Unicode code point as the
 * step between. Both directions rest on one pair of tables, filled on first use by asking iconv
 * about each possible code and only read after that. The whole-text functions cut a character from
 * the input, look it up and append its other form. Zero stands for "no form" in the lookups, so
 * the callers treat a real NUL apart from a miss.
 */
#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"
#include "platform/text/utf8.h"

#include <cstdio>

#include <iconv.h>

#include <mutex>
#include <unordered_map>
#include <vector>

namespace cp932 {
namespace {

struct Tables {
    std::vector<uint32_t> to_uni;                  // 65536 entries, code -> code point
    std::unordered_map<uint32_t, uint16_t> from_uni;
};


// Code points that JIS-style converters (and so many input methods) give
// for characters CP932 knows under another code point.
struct Alternate {
    uint32_t cp;
    uint16_t code;
};
// These work one way only: U+301C goes to 8160h, but 8160h comes back as the code point iconv gave
// it.
constexpr Alternate alternates[] = {
    {0x301C, 0x8160},  // WAVE DASH, CP932 FULLWIDTH TILDE
    {0x2016, 0x8161},  // DOUBLE VERTICAL LINE, CP932 PARALLEL TO
    {0x2212, 0x817C},  // MINUS SIGN, CP932 FULLWIDTH HYPHEN-MINUS
    {0x00A2, 0x8191},  // CENT SIGN
    {0x00A3, 0x8192},  // POUND SIGN
    {0x00AC, 0x81CA},  // NOT SIGN
    {0x2014, 0x815C},  // EM DASH, CP932 HORIZONTAL BAR
    {0x00A6, 0xFA55},  // BROKEN BAR
};


const Tables& tables() {
    static Tables t;
    static std::once_flag once;
    std::call_once(once, [] {
        t.to_uni.assign(65536, 0);
        iconv_t cd = iconv_open("UTF-8", "CP932");
        if (cd == (iconv_t)-1) {
            // Without the table, ASCII still works.
            for (uint32_t c = 0; c < 0x80; ++c) t.to_uni[c] = c;
        } else {
            // Lead bytes are skipped and keep 0, so a lead byte standing alone has no code point.
            for (int b = 0; b < 256; ++b) {
                if (is_lead_byte((uint8_t)b)) continue;
                char in = (char)b;
                t.to_uni[b] = b < 0x80 ? (uint32_t)b : code_point_of(cd, &in, 1);
            }
            for (int lead = 0x81; lead <= 0xFC; ++lead) {
                if (!is_lead_byte((uint8_t)lead)) continue;
                for (int trail = 0x40; trail <= 0xFC; ++trail) {
                    if (trail == 0x7F) continue;
                    char in[2] = {(char)lead, (char)trail};
                    t.to_uni[lead << 8 | trail] = code_point_of(cd, in, 2);
                }
            }
            iconv_close(cd);
        }
        // First code wins, so that the reverse map picks the standard code
        // for code points with more than one CP932 form (NEC/IBM duplicates).
        for (uint32_t code = 0; code < 65536; ++code) {
            uint32_t cp = t.to_uni[code];
            // emplace leaves an existing key as it is, so the codes must be walked upward for the
            // lowest one to win.
            if (cp != 0 || code == 0) t.from_uni.emplace(cp, (uint16_t)code);
        }
        // Added last, so an alternate cannot displace a code point the converter itself produced.
        // The test for 0 drops them all when only ASCII could be loaded.
        for (const auto& a : alternates)
            if (t.to_uni[a.code] != 0) t.from_uni.emplace(a.cp, a.code);
    });
    return t;
}

}  // namespace

uint32_t code_point_of(iconv_t cd, const char* in, size_t inlen) {
    char buf[8];
    char* ip = const_cast<char*>(in);
    char* op = buf;
    size_t il = inlen, ol = sizeof buf;
    // Puts the converter back in its initial state, since one descriptor serves many calls and
    // some of them fail midway.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0) return 0;
    std::string_view u(buf, sizeof buf - ol);
    size_t i = 0;
    bool complete = true;
    uint32_t cp = decode_utf8(u, i, &complete);
    // Output left over after one character means the bytes made more than one code point. U+FFFD
    // counts as none, which keeps it out of both tables.
    if (!complete || i != u.size() || cp == 0xFFFD) return 0;
    return cp;
}

uint32_t to_unicode(uint16_t code) { return tables().to_uni[code]; }

uint16_t from_unicode(uint32_t cp) {
    const auto& m = tables().from_uni;
    auto it = m.find(cp);
    return it == m.end() ? 0 : it->second;
}

// U+3042 takes the three-byte branch: E3h, 81h, 82h.
void append_utf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += (char)cp;
    } else if (cp < 0x800) {
        out += (char)(0xC0 | cp >> 6);
        out += (char)(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += (char)(0xE0 | cp >> 12);
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    } else {
        out += (char)(0xF0 | cp >> 18);
        out += (char)(0x80 | (cp >> 12 & 0x3F));
        out += (char)(0x80 | (cp >> 6 & 0x3F));
        out += (char)(0x80 | (cp & 0x3F));
    }
}

// i must be below s.size(), as the first byte is read without a check. A loop has to stop when
// *complete is false, because i has not moved.
uint32_t decode_utf8(std::string_view s, size_t& i, bool* complete) {
    if (complete) *complete = true;
    size_t used = 1;
    uint32_t cp = 0xFFFD;
    switch (utf8::step(reinterpret_cast<const uint8_t*>(s.data()) + i, s.size() - i, &used, &cp)) {
    case utf8::Step::cut:
        // complete it later
        if (complete) *complete = false;
        return 0xFFFD;
    case utf8::Step::invalid: cp = 0xFFFD; break;
    case utf8::Step::whole: break;
    }
    // For E3h 81h 41h, used is 2: the broken start is consumed and 41h is read next as a character
    // of its own.
    i += used;
    return cp;
}

std::string to_utf8(std::string_view sjis) {
    std::string out;
    out.reserve(sjis.size() * 2);
    for (size_t i = 0; i < sjis.size(); ++i) {
        uint8_t b = (uint8_t)sjis[i];
        uint16_t code = b;
        // A lead byte without a valid trail byte stays a code of one byte, becomes U+FFFD, and the
        // byte after it is read afresh.
        if (is_lead_byte(b) && i + 1 < sjis.size() && is_trail_byte((uint8_t)sjis[i + 1]))
            code = (uint16_t)(b << 8 | (uint8_t)sjis[++i]);
        uint32_t cp = code < 0x80 ? code : to_unicode(code);
        append_utf8(out, cp == 0 && code != 0 ? 0xFFFD : cp);
    }
    return out;
}

std::string from_utf8(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        bool complete = true;
        uint32_t cp = decode_utf8(utf8, i, &complete);
        if (!complete) {
            out += '?';
            break;
        }
        // An invalid sequence arrives here as U+FFFD, which has no entry, and so turns into "?"
        // like any character without a form.
        uint16_t code = cp < 0x80 ? (uint16_t)cp : from_unicode(cp);
        if (code == 0 && cp != 0) {
            out += '?';
        } else if (code > 0xFF) {
            out += (char)(code >> 8);
            out += (char)(code & 0xFF);
        } else {
            out += (char)code;
        }
    }
    return out;
}

std::string from_utf8_naming(std::string_view utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t at = i;
        bool complete = true;
        uint32_t cp = decode_utf8(utf8, i, &complete);
        if (!complete) {
            cp = 0xFFFD;
            // Moving to the end makes the cut sequence the last slice and ends the loop.
            i = utf8.size();
        }
        std::string one = from_utf8(utf8.substr(at, i - at));
        if (cp >= 0x80 && from_unicode(cp) == 0) {
            // The longest name, "<U+10FFFF>", takes 11 bytes with its terminator.
            char name[16];
            std::snprintf(name, sizeof name, "<U+%04X>", (unsigned)cp);
            one = name;
        }
        out += one;
    }
    return out;
}

// Invalid or cut UTF-8 gives false too; an empty text gives true, and characters reached through
// the alternates count as having a form.
bool representable(std::string_view utf8) {
    size_t i = 0;
    while (i < utf8.size()) {
        bool complete = true;
        uint32_t cp = decode_utf8(utf8, i, &complete);
        if (!complete) return false;
        if (cp >= 0x80 && from_unicode(cp) == 0) return false;
    }
    return true;
}

}  // namespace cp932
