// The CP932 conversions on texts of any bytes. UTF-8 made from any bytes is
// valid UTF-8; CP932 made from any bytes is whole CP932 (every lead byte
// with a trail byte); after one round both ways a text is stable.
#include <string>

#include "fuzz_support.h"
#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"

namespace {

void require_utf8(const std::string& s, const std::string& what) {
    for (size_t i = 0; i < s.size();) {
        bool complete = true;
        const size_t at = i;
        const uint32_t cp = cp932::decode_utf8(s, i, &complete);
        FUZZ_REQUIRE(complete && i > at, what + " utf8 " + hex(s));
        // a U+FFFD only where it was written as one
        if (cp == 0xFFFD) FUZZ_REQUIRE(s.compare(at, 3, "\xEF\xBF\xBD") == 0, what + " utf8 " + hex(s));
    }
}

void require_cp932(const std::string& s, const std::string& what) {
    for (size_t i = 0; i < s.size(); ++i) {
        const uint8_t b = (uint8_t)s[i];
        if (is_lead_byte(b)) {
            FUZZ_REQUIRE(i + 1 < s.size(), what + " cp932 " + hex(s));
            const uint16_t code = (uint16_t)(b << 8 | (uint8_t)s[i + 1]);
            FUZZ_REQUIRE(cp932::to_unicode(code) != 0, what + " cp932 " + hex(s));
            ++i;
        } else {
            FUZZ_REQUIRE(b < 0x80 || cp932::to_unicode(b) != 0, what + " cp932 " + hex(s));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in((const char*)data, size);
    const std::string what = "input " + hex(in);

    const std::string u = cp932::to_utf8(in);
    require_utf8(u, what);
    const std::string s = cp932::from_utf8(in);
    require_cp932(s, what);

    const std::string s2 = cp932::from_utf8(u);
    require_cp932(s2, what);
    FUZZ_REQUIRE(cp932::to_utf8(s2) == cp932::to_utf8(cp932::from_utf8(cp932::to_utf8(s2))), what);
    const std::string u2 = cp932::to_utf8(s);
    FUZZ_REQUIRE(cp932::from_utf8(u2) == cp932::from_utf8(cp932::to_utf8(cp932::from_utf8(u2))), what);
    if (cp932::representable(in)) FUZZ_REQUIRE(s.find('?') == std::string::npos || in.find('?') != std::string::npos, what);
    return 0;
}
