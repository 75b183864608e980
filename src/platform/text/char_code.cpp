#include "platform/text/char_code.h"

#include <iconv.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"
#include "platform/text/utf8.h"

namespace char_code {
namespace {


// Code point -> Shift-JIS code (a byte, or lead * 256 + trail) for the
// basic plane; 0 where Shift-JIS has no form.
struct UnicodeTable {
    std::vector<uint16_t> to_sjis;
};

const UnicodeTable& unicode_table() {
    static UnicodeTable t;
    static std::once_flag once;
    std::call_once(once, [] {
        t.to_sjis.assign(0x10000, 0);
        for (uint32_t cp = 0; cp < 0x80; ++cp) t.to_sjis[cp] = (uint16_t)cp;
        for (uint32_t cp = 0x80; cp < 0x10000; ++cp)
            if (cp < 0xD800 || cp > 0xDFFF) t.to_sjis[cp] = cp932::from_unicode(cp);
    });
    return t;
}

// EUC-JP (with CP932's extra characters) <-> Shift-JIS, through the code
// points both have, so that a character reads the same over either code.
constexpr int ROW = 94;
struct EucTables {
    std::vector<uint16_t> two;    // A1..FE A1..FE -> Shift-JIS code, 0 for none
    std::vector<uint16_t> three;  // 8F A1..FE A1..FE -> the same
    // Shift-JIS code -> the EUC bytes, packed: the count in the top byte,
    // then the bytes from the lowest one up. 0 where EUC has no form.
    std::vector<uint32_t> from_sjis;
};


// The EUC bytes of a code point, packed as in from_sjis; 0 when none.
uint32_t euc_of(iconv_t cd, uint32_t cp) {
    std::string u;
    cp932::append_utf8(u, cp);
    char buf[8];
    char* ip = u.data();
    char* op = buf;
    size_t il = u.size(), ol = sizeof buf;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &ip, &il, &op, &ol) == (size_t)-1 || il != 0) return 0;
    size_t n = sizeof buf - ol;
    if (n == 0 || n > 3) return 0;
    uint32_t packed = (uint32_t)n << 24;
    for (size_t k = 0; k < n; ++k) packed |= (uint32_t)(uint8_t)buf[k] << (8 * k);
    return packed;
}

uint16_t sjis_of(uint32_t cp) {
    if (cp == 0) return 0;
    return cp < 0x10000 ? unicode_table().to_sjis[cp] : 0;
}

const EucTables& euc_tables() {
    static EucTables t;
    static std::once_flag once;
    std::call_once(once, [] {
        t.two.assign(ROW * ROW, 0);
        t.three.assign(ROW * ROW, 0);
        t.from_sjis.assign(0x10000, 0);
        iconv_t in = iconv_open("UTF-8", "EUC-JP-MS");
        if (in != (iconv_t)-1) {
            for (int a = 0; a < ROW; ++a)
                for (int b = 0; b < ROW; ++b) {
                    const char two[2] = {(char)(0xA1 + a), (char)(0xA1 + b)};
                    const char three[3] = {(char)0x8F, two[0], two[1]};
                    t.two[a * ROW + b] = sjis_of(cp932::code_point_of(in, two, 2));
                    t.three[a * ROW + b] = sjis_of(cp932::code_point_of(in, three, 3));
                }
            iconv_close(in);
        }
        iconv_t out = iconv_open("EUC-JP-MS", "UTF-8");
        for (uint32_t code = 0; code < 0x80; ++code) t.from_sjis[code] = 1u << 24 | code;
        if (out == (iconv_t)-1) return;  // without the table, ASCII still goes
        for (uint32_t code = 0x80; code < 0x10000; ++code) {
            if (code > 0xFF ? !is_lead_byte((uint8_t)(code >> 8)) || !is_trail_byte((uint8_t)code) : is_lead_byte((uint8_t)code))
                continue;
            uint32_t cp = cp932::to_unicode((uint16_t)code);
            if (cp != 0) t.from_sjis[code] = euc_of(out, cp);
        }
        iconv_close(out);
    });
    return t;
}

enum class Step { whole, cut, invalid };

// One character of UTF-8 at p (avail bytes): whole (the Shift-JIS code in
// *sjis, 0 when it has none), cut by the end, or invalid, with *used as
// utf8::step gives it.
Step step_utf8(const uint8_t* p, size_t avail, const uint16_t* to_sjis, size_t* used, uint16_t* sjis) {
    uint32_t cp = 0;
    switch (utf8::step(p, avail, used, &cp)) {
    case utf8::Step::cut: return Step::cut;
    case utf8::Step::invalid: return Step::invalid;
    case utf8::Step::whole: break;
    }
    *sjis = cp < 0x10000 ? to_sjis[cp] : 0;
    return Step::whole;
}

bool euc_byte(uint8_t c) { return c >= 0xA1 && c <= 0xFE; }

Step step_euc(const uint8_t* p, size_t avail, const EucTables& t, size_t* used, uint16_t* sjis) {
    const uint8_t b = p[0];
    if (b == 0x8E) {  // a half-width katakana
        if (avail < 2) return Step::cut;
        if (p[1] < 0xA1 || p[1] > 0xDF) {
            *used = 1;
            return Step::invalid;
        }
        *used = 2;
        *sjis = p[1];
        return Step::whole;
    }
    if (b == 0x8F) {  // JIS X 0212 and the extra characters in its rows
        for (size_t k = 1; k < 3; ++k) {
            if (k >= avail) return Step::cut;
            if (!euc_byte(p[k])) {
                *used = k;
                return Step::invalid;
            }
        }
        *used = 3;
        *sjis = t.three[(p[1] - 0xA1) * ROW + (p[2] - 0xA1)];
        return Step::whole;
    }
    if (euc_byte(b)) {
        if (avail < 2) return Step::cut;
        if (!euc_byte(p[1])) {
            *used = 1;
            return Step::invalid;
        }
        *used = 2;
        *sjis = t.two[(b - 0xA1) * ROW + (p[1] - 0xA1)];
        return Step::whole;
    }
    *used = 1;
    return Step::invalid;
}

Step step(Code code, const uint8_t* p, size_t avail, size_t* used, uint16_t* sjis) {
    if (code == Code::utf8) return step_utf8(p, avail, unicode_table().to_sjis.data(), used, sjis);
    return step_euc(p, avail, euc_tables(), used, sjis);
}

uint8_t* put_sjis(uint8_t* o, uint16_t sjis) {
    if (sjis == 0) {
        *o++ = (uint8_t)STAND_IN[0];
        *o++ = (uint8_t)STAND_IN[1];
    } else if (sjis > 0xFF) {
        *o++ = (uint8_t)(sjis >> 8);
        *o++ = (uint8_t)sjis;
    } else {
        *o++ = (uint8_t)sjis;
    }
    return o;
}

// The bytes below 80h from p on, eight at a time while they last.
size_t ascii_run(const uint8_t* p, size_t n) {
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        if (w & 0x8080808080808080ull) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

}  // namespace

bool parse_code(std::string_view name, Code& code) {
    std::string low;
    for (char c : name) low += (char)(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (low == "sjis" || low == "shift_jis" || low == "shift-jis" || low == "cp932") code = Code::sjis;
    else if (low == "utf-8" || low == "utf8") code = Code::utf8;
    else if (low == "euc-jp" || low == "eucjp" || low == "euc-jp-ms") code = Code::euc_jp;
    else return false;
    return true;
}

const char* code_name(Code code) {
    switch (code) {
    case Code::utf8: return "utf-8";
    case Code::euc_jp: return "euc-jp";
    default: return "sjis";
    }
}

void decoder_reset(Decoder& d, Code code) {
    d = Decoder{};
    d.code = code;
    // The tables are made now, not in the middle of the first flood.
    if (code == Code::utf8) unicode_table();
    if (code == Code::euc_jp) euc_tables();
}

size_t decode(Decoder& d, const uint8_t* in, size_t n, uint8_t* out) {
    if (d.code == Code::sjis) {
        if (n) std::memcpy(out, in, n);
        return n;
    }
    uint8_t* o = out;
    size_t i = 0;
    size_t used = 0;
    uint16_t sjis = 0;
    // A character begun in the last read: its bytes and the first new ones.
    if (d.held_len > 0) {
        uint8_t joined[8];
        std::memcpy(joined, d.held, (size_t)d.held_len);
        size_t more = n - i < 4 ? n - i : 4;
        std::memcpy(joined + d.held_len, in + i, more);
        const size_t avail = (size_t)d.held_len + more;
        Step s = step(d.code, joined, avail, &used, &sjis);
        if (s == Step::cut) {
            std::memcpy(d.held + d.held_len, in + i, more);
            d.held_len += (int)more;
            return (size_t)(o - out);
        }
        o = s == Step::whole ? put_sjis(o, sjis) : put_sjis(o, 0);
        // The held bytes began a sequence that was valid so far: whatever
        // it came to takes them all, and perhaps some new ones.
        i += used > (size_t)d.held_len ? used - (size_t)d.held_len : 0;
        d.held_len = 0;
    }
    while (i < n) {
        if (in[i] < 0x80) {
            const size_t run = ascii_run(in + i, n - i);
            std::memcpy(o, in + i, run);
            o += run;
            i += run;
            continue;
        }
        Step s = step(d.code, in + i, n - i, &used, &sjis);
        if (s == Step::cut) {
            d.held_len = (int)(n - i);
            std::memcpy(d.held, in + i, n - i);
            break;
        }
        o = put_sjis(o, s == Step::whole ? sjis : 0);
        i += used;
    }
    return (size_t)(o - out);
}

size_t decode_end(Decoder& d, uint8_t* out) {
    if (d.held_len == 0) return 0;
    d.held_len = 0;
    return (size_t)(put_sjis(out, 0) - out);
}

std::string decode_text(Decoder& d, std::string_view in) {
    std::string out(decode_room(in.size()), '\0');
    size_t n = decode(d, reinterpret_cast<const uint8_t*>(in.data()), in.size(), reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

std::string encode(Code code, std::string_view sjis, int* unheld) {
    if (unheld) *unheld = 0;
    if (code == Code::sjis) return std::string(sjis);
    const EucTables* euc = code == Code::euc_jp ? &euc_tables() : nullptr;
    std::string out;
    out.reserve(sjis.size() * 3 / 2 + 4);
    const uint8_t* p = reinterpret_cast<const uint8_t*>(sjis.data());
    const size_t n = sjis.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            const size_t run = ascii_run(p + i, n - i);
            out.append(sjis.data() + i, run);
            i += run;
            continue;
        }
        uint16_t c = p[i];
        bool fits = true;
        if (is_lead_byte(p[i])) {
            if (i + 1 < n && is_trail_byte(p[i + 1])) c = (uint16_t)(p[i] << 8 | p[i + 1]), ++i;
            else fits = false;  // a lead byte alone: no character
        }
        ++i;
        if (fits && euc) {
            const uint32_t packed = euc->from_sjis[c];
            for (uint32_t k = 0; k < packed >> 24; ++k) out += (char)(uint8_t)(packed >> (8 * k));
            fits = packed != 0;
        } else if (fits) {
            const uint32_t cp = cp932::to_unicode(c);
            if (cp != 0) cp932::append_utf8(out, cp);
            fits = cp != 0;
        }
        if (!fits) {
            out += '?';
            if (unheld) ++*unheld;
        }
    }
    return out;
}

}  // namespace char_code
