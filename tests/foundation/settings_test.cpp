/*
 * Decodes hand-made environment images to check that a text field honours its start offset and
 * that damaged lengths can't reach beyond the field.
 */
#include "foundation/settings.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(EnvironmentCodec, TextFieldIsReadFromItsStartOffset) {
    uint8_t image[ENVIRONMENT_SIZE] = {};
    image[22] = 3;      // length
    image[24] = 5;      // start offset
    std::memcpy(image + 26 + 5, "X:\\", 3);
    EnvironmentRecord r;
    decode_environment(image, r);
    EXPECT_EQ(r.log_path.view(), "X:\\");
}

TEST(EnvironmentCodec, DamagedTextLengthsStayInsideTheirFields) {
    uint8_t image[ENVIRONMENT_SIZE];
    // Every length and offset now reads as FFFFh.
    std::memset(image, 0xFF, sizeof image);
    EnvironmentRecord r;
    decode_environment(image, r);
    EXPECT_LE(r.log_path.size(), 80);
    EXPECT_LE(r.active_delimiter.size(), 20);
    // Fifteen bytes from offset 10 would end at 25; only 20 - 10 = 10 are left.
    image[274] = 15;    // length 15 from offset 10 in a 20-byte field
    image[275] = 0;
    image[276] = 10;
    image[277] = 0;
    decode_environment(image, r);
    EXPECT_EQ(r.active_delimiter.size(), 10);
}

}  // namespace
