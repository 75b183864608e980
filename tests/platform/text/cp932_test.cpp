#include "platform/text/cp932.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp932, LeadByteWithoutTrailKeepsTheNextByte) {
    // 81 20 is no character: the lead byte alone is replaced, the blank stays.
    EXPECT_EQ(cp932::to_utf8("\x81 A"), "\xEF\xBF\xBD A");
    EXPECT_EQ(cp932::to_utf8("\x81\r\n"), "\xEF\xBF\xBD\r\n");
    EXPECT_EQ(cp932::to_utf8("A\x81"), "A\xEF\xBF\xBD");
    EXPECT_EQ(cp932::to_utf8("\x95\x5C"), "表");  // a trail byte that looks like "\"
}

TEST(Cp932, JisStyleCodePointsConvert) {
    struct Case {
        const char* utf8;
        const char* sjis;
    } cases[] = {
        {"〜", "\x81\x60"}, {"～", "\x81\x60"}, {"−", "\x81\x7C"}, {"－", "\x81\x7C"},
        {"‖", "\x81\x61"},  {"—", "\x81\x5C"},  {"¢", "\x81\x91"}, {"£", "\x81\x92"},
        {"¬", "\x81\xCA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cp932::from_utf8(c.utf8), c.sjis) << c.utf8;
        EXPECT_TRUE(cp932::representable(c.utf8)) << c.utf8;
    }
    // Going back, CP932's own code points are given.
    EXPECT_EQ(cp932::to_utf8("\x81\x60"), "～");
}

}  // namespace
