#include "foundation/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/sim_fixture.h"

namespace {

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(TextField, StoringTooLongKeepsOldValue) {
    Field<80> f;
    ASSERT_TRUE(f.set("old"));
    EXPECT_FALSE(f.set(std::string(81, 'x')));
    EXPECT_EQ(f.view(), "old");
    EXPECT_TRUE(f.set(std::string(80, 'y')));
    EXPECT_EQ(f.size(), 80);
}

TEST(TextField, AppendThatDoesNotFitAppendsNothing) {
    Field<4> f;
    f.set("abc");
    EXPECT_FALSE(f.append_char(0x8250));  // a double-byte character, one byte of room
    EXPECT_EQ(f.view(), "abc");
    EXPECT_TRUE(f.append_char('d'));
    EXPECT_EQ(f.view(), "abcd");
}

TEST(Words, TakeWordSkipsEveryKindOfDelimiter) {
    Text s = ", ,first second";
    EXPECT_EQ(take_word(s), "first");
    EXPECT_EQ(s, " second");
    Text j = sj("　、ことば，次");
    EXPECT_EQ(take_word(j), sj("ことば"));
    EXPECT_EQ(take_word(j), sj("次"));
    EXPECT_EQ(take_word(j), "");
}

TEST(Words, TrimHandlesDoubleByteDelimitersAndTrailBytes) {
    // ソ ends in 5Ch, the same byte as a backslash; 表 ends in 5Ch too.
    EXPECT_EQ(trim_both(sj("　表 ，")), sj("表"));
    EXPECT_EQ(trim_right(sj("ソ\t")), sj("ソ"));
    EXPECT_EQ(trim_left(sj("\x01 a")), "a");
}

TEST(Find, CountsCharactersAndMatchesOnBoundaries) {
    EXPECT_EQ(find("A:\\X\\..\\Y", "\\..\\"), 5);
    EXPECT_EQ(find(sj("日本語abc"), "abc"), 4);
    // The trail byte of ソ (83 5C) is not a backslash.
    EXPECT_EQ(find(sj("ソ"), "\\"), 0);
    EXPECT_EQ(find("abc", ""), 0);
}

// find_bytes finds the places of the pattern's first byte at once and keeps
// one only on a character boundary: it must match the walk from the start,
// in texts where lead-range bytes follow each other in long runs.
TEST(Find, BytesMatchOnlyWhereTheWalkFromTheStartHasABoundary) {
    auto walk = [](const Text& s, const Text& pattern, size_t from) {
        size_t i = 0;
        while (i < from && i < s.size()) i += char_len_at(s, i);
        for (; i + pattern.size() <= s.size(); i += char_len_at(s, i))
            if (s.compare(i, pattern.size(), pattern) == 0) return i;
        return TextView::npos;
    };
    const uint8_t bytes[] = {'a', ':', '\\', 0x5C, 0x81, 0x83, 0x9F, 0xE0, 0x40, 0xA1, 0x0A};
    uint32_t seed = 99;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 3000; ++round) {
        Text text, pattern;
        const int n = (int)(next() % 60), m = 1 + (int)(next() % 3);
        for (int k = 0; k < n; ++k) text += (char)bytes[next() % sizeof bytes];
        for (int k = 0; k < m; ++k) pattern += (char)bytes[next() % sizeof bytes];
        const size_t from = next() % 8 == 0 ? next() % 70 : 0;
        ASSERT_EQ(find_bytes(text, pattern, from), walk(text, pattern, from)) << "round " << round;
    }
}

TEST(Characters, FirstLastTakeAndCount) {
    Text s = sj("あいう") + "x";
    EXPECT_EQ(char_count(s), 4);
    EXPECT_EQ(first_char(s), 0x82A0);
    EXPECT_EQ(last_char(s), 'x');
    EXPECT_EQ(take_last_char(s), 'x');
    EXPECT_EQ(take_last_char(s), 0x82A4);
    Text head = take_first_chars(s, 1);
    EXPECT_EQ(head, sj("あ"));
    EXPECT_EQ(s, sj("い"));
    Text lone = "\x82";  // a lead byte with nothing after it is one character
    EXPECT_EQ(char_count(lone), 1);
    EXPECT_EQ(take_first_char(lone), 0x82);
}

TEST(Characters, UpperCaseLeavesDoubleByteAlone) {
    // ａ (8281h) has the trail byte 81h; "ab" in a double-byte character must stay.
    Text s = "abc" + sj("ａ") + "z";
    upper_case(s);
    EXPECT_EQ(s, "ABC" + sj("ａ") + "Z");
    Text t = "\x82" "a";  // 82h 61h is one double-byte character
    upper_case(t);
    EXPECT_EQ(t, "\x82" "a");
}

struct NumberCase {
    const char* utf8;
    long value;
    bool ok;
};

TEST(Numbers, FromText) {
    const NumberCase cases[] = {
        {"12", 12, true},   {"-3", -3, true},    {"－１２", -12, true}, {"０", 0, true},
        {"1a", 0, false},   {"", 0, false},      {"-", 0, false},       {" 1", 0, false},
        {"１2", 12, true},  {"+1", 0, false},
    };
    for (const auto& c : cases) {
        Number n = number_from_text(sj(c.utf8));
        EXPECT_EQ(n.ok, c.ok) << c.utf8;
        EXPECT_EQ(n.value, c.value) << c.utf8;
    }
    EXPECT_EQ(text_from_number(-45), "-45");
}

TEST(Join, PiecesThatDoNotFitAreLeftOff) {
    text_reset();
    const Joined& j = join(std::string(70, 'a'), "12345", "123456789", "x");
    EXPECT_EQ(j.size(), 75);  // ends after the last piece that fitted
    const Joined& k = join(std::string(81, 'b'), "tail");
    EXPECT_TRUE(k.empty()) << "an over-long first piece gives an empty text, never an old one";
}

TEST(Join, FourRotatingTextsStayValidUntilFourMoreJoins) {
    text_reset();
    const Joined& first = join("A:", "ONE");
    join("x", "1");
    join("x", "2");
    join("x", "3");
    EXPECT_EQ(first.view(), "A:ONE");
    join("x", "4");
    EXPECT_EQ(first.view(), "x4");
}

// ---- fitting to display columns ----

TEST(FitLine, CutsByDisplayColumns) {
    struct Case {
        std::string text;
        int width;
        std::string piece, rest;
    } cases[] = {
        {"", 78, "", ""},
        {"hello", 78, "hello", ""},
        {"\tX", 78, std::string(7, ' ') + "X", ""},
        {"abcdef\tX", 78, "abcdef X", ""},
        {"abcdefg\tX", 78, "abcdefg" + std::string(8, ' ') + "X", ""},
        {"a\rb\x01" "c\x1b", 78, "abc", ""},
        // a TAB after a double-byte character and a dropped control byte
        {sj("漢") + "\x01\tX", 78, sj("漢") + std::string(5, ' ') + "X", ""},
        // a double-byte character that does not fit whole stays in the rest
        {"a" + repeat(sj("漢"), 39), 78, "a" + repeat(sj("漢"), 38), sj("漢")},
        // so does a TAB
        {std::string(75, 'x') + "\ty", 78, std::string(75, 'x'), "\ty"},
        // half-width katakana take one column each
        {std::string(80, '\xB1'), 79, std::string(79, '\xB1'), "\xB1"},
        // a lead byte before a control byte or at the end has no trail: dropped
        {std::string("a\x83\x00" "b\x83\x1b" "c\x83", 8), 78, "abc", ""},
        {"a\x83\tb", 78, "a" + std::string(6, ' ') + "b", ""},
    };
    for (const auto& c : cases) {
        Fitted f = fit_line(c.text, c.width);
        EXPECT_EQ(f.piece, c.piece) << u8(c.text);
        EXPECT_EQ(f.rest, c.rest) << u8(c.text);
    }
}

TEST(FitLine, NeverSplitsDoubleByteCharacters) {
    Text rest = repeat(sj("あ"), 100);
    std::vector<int> counts;
    while (!rest.empty()) {
        Fitted f = fit_line(rest, 78);
        counts.push_back(char_count(f.piece));
        rest = f.rest;
    }
    EXPECT_EQ(counts, (std::vector<int>{39, 39, 22}));
}

// Texts without control characters are cut without walking them from the
// start; the cut must still fall where the walk puts it, whatever mix of
// pairs, lead-range trail bytes, katakana and lone lead bytes comes before.
TEST(FitLine, TextsWithoutControlsAreCutWhereTheWalkCutsThem) {
    auto walk = [](const Text& text, int width) {
        Fitted f;
        size_t i = 0;
        int columns = 0;
        while (i < text.size()) {
            const bool lead = is_lead_byte((uint8_t)text[i]);
            if (lead && i + 1 == text.size()) {
                ++i;  // a lead byte that ends the text is dropped
                continue;
            }
            const int w = lead ? 2 : 1;
            if (columns + w > width) break;
            f.piece.append(text, i, (size_t)w);
            columns += w;
            i += (size_t)w;
        }
        f.rest = text.substr(i);
        return f;
    };
    // Bytes chosen to make the lead and trail ranges overlap: 81h-9Fh and
    // E0h-FCh are both, 40h-7Eh and A1h-DFh only trail or single.
    const uint8_t bytes[] = {'a', ' ', 0x40, 0x7E, 0x80, 0x81, 0x9F, 0xA1, 0xDF, 0xE0, 0xFC};
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int round = 0; round < 3000; ++round) {
        Text text;
        const int n = (int)(next() % 100);
        for (int k = 0; k < n; ++k) text += (char)bytes[next() % sizeof bytes];
        const int width = 1 + (int)(next() % 90);
        const Fitted want = walk(text, width), got = fit_line(text, width);
        ASSERT_EQ(got.piece, want.piece) << "round " << round << " width " << width;
        ASSERT_EQ(got.rest, want.rest) << "round " << round << " width " << width;
    }
}

}  // namespace
