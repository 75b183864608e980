// UTF-8 is read one way everywhere: the program's own texts (cp932) and a
// UTF-8 line (char_code) take and refuse the same bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/char_code.h"
#include "platform/text/cp932.h"

namespace {

TEST(Utf8, OneStrictReadingForTextsAndLines) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<uint32_t> read;  // U+FFFD for each bad piece
    };
    const Case cases[] = {
        {"one to four bytes", "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80", {'a', 0xE9, 0x65E5, 0x1F600}},
        {"overlong NUL", "\xC0\x80z", {0xFFFD, 0xFFFD, 'z'}},
        {"overlong three bytes", "\xE0\x80\xAF", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"overlong four bytes", "\xF0\x8F\xBF\xBF", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"a surrogate", "\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"F5h and up", "\xF8\x88\x80\x80\x80", {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}},
        {"broken off by a letter", "\xE6\x97z", {0xFFFD, 'z'}},
        {"a stray continuation byte", "\x80" "a", {0xFFFD, 'a'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint32_t> read;
        for (size_t i = 0; i < c.bytes.size();) {
            bool complete = true;
            read.push_back(cp932::decode_utf8(c.bytes, i, &complete));
            ASSERT_TRUE(complete);
        }
        EXPECT_EQ(read, c.read);
        // The line makes one stand-in of each bad piece, and Shift-JIS of
        // the rest.
        std::string expected;
        for (uint32_t cp : c.read) {
            if (cp == 0xFFFD) expected += char_code::STAND_IN;
            else {
                std::string u;
                cp932::append_utf8(u, cp);
                const std::string s = cp932::from_utf8(u);
                expected += s == "?" ? std::string(char_code::STAND_IN) : s;
            }
        }
        char_code::Decoder d;
        char_code::decoder_reset(d, char_code::Code::utf8);
        EXPECT_EQ(char_code::decode_text(d, c.bytes), expected);
    }
    // A character cut by the end of the text waits for the rest.
    size_t i = 0;
    bool complete = true;
    cp932::decode_utf8("\xE6\x97", i, &complete);
    EXPECT_FALSE(complete);
    EXPECT_EQ(i, 0u);
}

}  // namespace
