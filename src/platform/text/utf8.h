// UTF-8, read strictly, the one decoder every part of the program (and its
// test rigs) uses: a character is the shortest form of a code point up to
// U+10FFFF that is no surrogate. Overlong forms, surrogates and stray bytes
// are invalid.
#pragma once
#include <cstddef>
#include <cstdint>

namespace utf8 {

// The bytes a sequence that starts with b has: 1 for ASCII, 2 to 4 for a
// lead byte, 0 for a byte that starts none (a continuation byte, C0h, C1h,
// F5h and up).
constexpr int sequence_length(uint8_t b) {
    return b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
}

constexpr bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

enum class Step : uint8_t { whole, cut, invalid };

// One character at p (avail bytes, at least one): whole (its code point in
// *cp), cut by the end of the bytes while valid so far, or invalid. *used
// is the bytes it takes: the character, or for an invalid one the bytes
// that began a sequence before the one that broke it (one at least), so
// that the byte that broke it is read afresh. Nothing is set for a cut one.
constexpr Step step(const uint8_t* p, size_t avail, size_t* used, uint32_t* cp) {
    const uint8_t b = p[0];
    const int len = sequence_length(b);
    if (len == 0) {
        *used = 1;
        return Step::invalid;
    }
    // The second byte's range keeps out overlong forms, surrogates and
    // what lies above U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (b == 0xE0) lo = 0xA0;
    else if (b == 0xED) hi = 0x9F;
    else if (b == 0xF0) lo = 0x90;
    else if (b == 0xF4) hi = 0x8F;
    uint32_t value = len == 1 ? b : b & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        if ((size_t)k >= avail) return Step::cut;
        const uint8_t c = p[k];
        if (c < lo || c > hi) {
            *used = (size_t)k;
            return Step::invalid;
        }
        lo = 0x80, hi = 0xBF;
        value = value << 6 | (c & 0x3F);
    }
    *used = (size_t)len;
    *cp = value;
    return Step::whole;
}

}  // namespace utf8
