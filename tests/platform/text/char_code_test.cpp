/*
 * Checks char_code in both directions, from line bytes to Shift-JIS and back, mostly against
 * tables of exact bytes. Decoding runs through a Decoder that holds an unfinished character
 * between reads: decoder_reset comes first, then decode_text for each read, then decode_end, which
 * turns what is still held into output. Each received row is decoded whole, cut in two at every
 * place and a byte at a time, and all results must agree. Encoding takes a whole text in one call
 * and also counts what the code could not hold. The last tests cover the round trip and the code
 * names.
 */
#include "platform/text/char_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text/sjis_bytes.h"

namespace {

using char_code::Code;

// "〓" in Shift-JIS.
const std::string X = "\x81\xAC";

std::string decode_whole(Code code, const std::string& wire) {
    char_code::Decoder d;
    char_code::decoder_reset(d, code);
    std::string out = char_code::decode_text(d, wire);
    uint8_t end[2];
    out.append(reinterpret_cast<char*>(end), char_code::decode_end(d, end));
    return out;
}

// The same bytes in pieces: cut at the given places.
std::string decode_pieces(Code code, const std::string& wire, const std::vector<size_t>& cuts) {
    // One decoder serves all the pieces. A fresh one for each piece would lose the bytes held
    // across a cut.
    char_code::Decoder d;
    char_code::decoder_reset(d, code);
    std::string out;
    size_t from = 0;
    // Cuts are offsets into the whole wire, in rising order and within its size; each piece runs
    // from the previous cut to this one.
    for (size_t cut : cuts) {
        out += char_code::decode_text(d, wire.substr(from, cut - from));
        from = cut;
    }
    out += char_code::decode_text(d, wire.substr(from));
    uint8_t end[2];
    out.append(reinterpret_cast<char*>(end), char_code::decode_end(d, end));
    return out;
}

// sjis is the complete output, including whatever decode_end adds; what only names the row in a
// failure message.
struct Received {
    const char* what;
    Code code;
    std::string wire;
    std::string sjis;
};

const Received received_cases[] = {
    {"Japanese", Code::utf8, "日本語で", "\x93\xFA\x96\x7B\x8C\xEA\x82\xC5"},
    {"half-width kana", Code::utf8, "ｱｲｳ", "\xB1\xB2\xB3"},
    {"controls and an escape sequence", Code::utf8, "\x1b[31m赤\x1b[0m\a\r\n", "\x1b[31m\x90\xD4\x1b[0m\a\r\n"},
    {"an emoji", Code::utf8, "a\xF0\x9F\x98\x80z", "a" + X + "z"},
    {"a kanji Shift-JIS lacks", Code::utf8, "\xF0\xA0\xAE\xB7" "\xE4\xB8\x82.", X + X + "."},
    {"a cut sequence before a control", Code::utf8, "\xE3\x81\r\n", X + "\r\n"},
    {"a cut sequence before a character", Code::utf8, "\xE3\x81" "あ", X + "\x82\xA0"},
    {"stray and impossible bytes", Code::utf8, "\x80\xBF\xFF\xC0\xAF!", X + X + X + X + X + "!"},
    {"a surrogate", Code::utf8, "\xED\xA0\x80z", X + X + X + "z"},
    {"an overlong form", Code::utf8, "\xE0\x80\x8Az", X + X + X + "z"},
    {"a sequence cut by the end", Code::utf8, "ok\xE6\x97", "ok" + X},
    {"C1 controls", Code::utf8, "\xC2\x9B" "1m", X + "1m"},
    {"Japanese", Code::euc_jp, "\xC6\xFC\xCB\xDC\xB8\xEC", "\x93\xFA\x96\x7B\x8C\xEA"},
    {"half-width kana", Code::euc_jp, "\x8E\xB1\x8E\xB2", "\xB1\xB2"},
    {"CP932's extra characters", Code::euc_jp, "\xAD\xA1\x8F\xF3\xF3\xF5\xA1", "\x87\x40\xEE\xEF\xF0\x40"},
    {"a JIS X 0212 kanji Shift-JIS lacks", Code::euc_jp, "\x8F\xB0\xA1z", X + "z"},
    {"controls and an escape sequence", Code::euc_jp, "\x1b[1m\xC6\xFC\x1b[m\r\n", "\x1b[1m\x93\xFA\x1b[m\r\n"},
    {"a kana prefix before a letter", Code::euc_jp, "\x8E" "A", X + "A"},
    {"a lead byte before a line end", Code::euc_jp, "\xC6\r\n", X + "\r\n"},
    {"a cut 0212 sequence before a line end", Code::euc_jp, "\x8F\xB0\r\n", X + "\r\n"},
    {"bytes EUC never uses", Code::euc_jp, "\x80\xA0\xFF.", X + X + X + "."},
    {"Shift-JIS as it is", Code::sjis, "\x93\xFA\x1b[m\x82", "\x93\xFA\x1b[m\x82"},
};

TEST(CharCode, ReceivedBecomesShiftJisWholeAndSplitAnywhere) {
    for (const auto& c : received_cases) {
        const std::string want = c.sjis;
        EXPECT_EQ(decode_whole(c.code, c.wire), want) << char_code::code_name(c.code) << ": " << c.what;
        // From 1 to size - 1, so neither piece is empty.
        for (size_t cut = 1; cut < c.wire.size(); ++cut)
            EXPECT_EQ(decode_pieces(c.code, c.wire, {cut}), want)
                << char_code::code_name(c.code) << ": " << c.what << ", cut at " << cut;
        // With a cut at every inner offset, each multi-byte character has to be held over at least
        // one read.
        std::vector<size_t> every;
        for (size_t cut = 1; cut < c.wire.size(); ++cut) every.push_back(cut);
        EXPECT_EQ(decode_pieces(c.code, c.wire, every), want)
            << char_code::code_name(c.code) << ": " << c.what << ", a byte at a time";
    }
}

TEST(CharCode, AHeldCharacterWaitsForTheRest) {
    char_code::Decoder d;
    char_code::decoder_reset(d, Code::utf8);
    EXPECT_EQ(char_code::decode_text(d, "a\xE6"), "a");
    EXPECT_EQ(char_code::decode_text(d, "\x97"), "");
    // An empty read must neither flush nor drop the held E6 97; the next read still completes the
    // character.
    EXPECT_EQ(char_code::decode_text(d, ""), "");
    EXPECT_EQ(char_code::decode_text(d, "\xA5"), "\x93\xFA");
    uint8_t end[2];
    // The character was completed, so nothing is left to replace.
    EXPECT_EQ(char_code::decode_end(d, end), 0u);
}

TEST(CharCode, TheOutputNeverOutgrowsItsRoom) {
    // Every byte invalid, after a held lead byte: the most a read can make.
    char_code::Decoder d;
    char_code::decoder_reset(d, Code::euc_jp);
    // The first two bytes of a three-byte JIS X 0212 sequence: no output yet, but they still count
    // towards the next read.
    std::string first = "\x8F\xB0";
    EXPECT_EQ(char_code::decode_text(d, first), "");
    std::string bad(100, '\x80');
    std::string out = char_code::decode_text(d, bad);
    EXPECT_EQ(out.size(), 2u * 101);
    EXPECT_LE(out.size(), char_code::decode_room(bad.size()));
}

// unheld is the number of characters replaced by "?", not of bytes: 85 40 is one character without
// a form and counts once.
struct Sent {
    const char* what;
    Code code;
    std::string sjis;
    std::string wire;
    int unheld;
};

// A lead byte takes the next byte with it only if that can be a trail byte. So 82 before a blank
// gives "?" and keeps the blank, while FD before "C" gives one "?" for both.
const Sent sent_cases[] = {
    {"Japanese", Code::utf8, "\x93\xFA\x96\x7B\x8C\xEA", "日本語", 0},
    {"half-width kana and ASCII", Code::utf8, "ok \xB1\xB2", "ok ｱｲ", 0},
    {"controls", Code::utf8, "\t\x1b[m\r", "\t\x1b[m\r", 0},
    {"CP932's own characters", Code::utf8, "\x81\x60\x87\x40\xFA\x55", "～①￤", 0},
    {"an undefined code and a lone lead byte", Code::utf8, "a\x85\x40" "b\x82", "a?b?", 2},
    {"a lead byte before a blank", Code::utf8, "\x82 x", "? x", 1},
    // FDh-FFh lead a character as every other lead byte does: with the byte
    // after it, one character that has no form.
    {"FDh-FFh before a letter", Code::utf8, "AB\xFD" "CD\xFE" "E\xFF" "F", "AB?D??", 3},
    {"FDh-FFh before a blank and at the end", Code::utf8, "\xFD \x93\xFA\xFF", "? 日?", 2},
    {"Japanese", Code::euc_jp, "\x93\xFA\x96\x7B\x8C\xEA", "\xC6\xFC\xCB\xDC\xB8\xEC", 0},
    {"half-width kana", Code::euc_jp, "\xB1\xB2", "\x8E\xB1\x8E\xB2", 0},
    {"CP932's extra characters", Code::euc_jp, "\x87\x40\xFA\x40\xF0\x40", "\xAD\xA1\x8F\xF3\xF3\xF5\xA1", 0},
    {"what EUC cannot hold", Code::euc_jp, "\x80z\x85\x40", "?z?", 2},
    {"FDh-FFh", Code::euc_jp, "\xFD" "A\x93\xFA\xFE" "B\xFF", "?\xC6\xFC??", 3},
    {"Shift-JIS as it is", Code::sjis, "\x93\xFA\x82", "\x93\xFA\x82", 0},
};

TEST(CharCode, SentLeavesInTheLinesCode) {
    for (const auto& c : sent_cases) {
        // Starts at -1 so that a row expecting 0 also proves that encode writes the count.
        int unheld = -1;
        EXPECT_EQ(char_code::encode(c.code, c.sjis, &unheld), c.wire) << char_code::code_name(c.code) << ": " << c.what;
        EXPECT_EQ(unheld, c.unheld) << char_code::code_name(c.code) << ": " << c.what;
    }
}

TEST(CharCode, EveryShiftJisCharacterGoesAndComesBack) {
    // Whatever Shift-JIS character is sent in a code reads back as one
    // character that shows the same (the NEC and IBM duplicates may come
    // back under their other code).
    for (Code code : {Code::utf8, Code::euc_jp}) {
        int lost = 0;
        for (int lead = 0x81; lead <= 0xFF; ++lead) {
            if (!is_lead_byte((uint8_t)lead)) continue;
            for (int trail = TRAIL_MIN; trail <= 0xFF; ++trail) {
                if (!is_trail_byte((uint8_t)trail)) continue;
                const std::string one{(char)lead, (char)trail};
                int unheld = 0;
                const std::string wire = char_code::encode(code, one, &unheld);
                if (unheld) continue;  // no character there
                const std::string back = decode_whole(code, wire);
                if (back.size() != 2 || (back == X && one != X)) ++lost;
            }
        }
        EXPECT_EQ(lost, 0) << char_code::code_name(code);
    }
}

TEST(CharCode, Names) {
    Code code = Code::sjis;
    struct Case {
        const char* name;
        bool ok;
        Code code;
    } cases[] = {
        {"sjis", true, Code::sjis},     {"UTF-8", true, Code::utf8},    {"utf8", true, Code::utf8},
        {"euc-jp", true, Code::euc_jp}, {"EUCJP", true, Code::euc_jp},  {"cp932", true, Code::sjis},
        {"latin1", false, Code::sjis},  {"", false, Code::sjis},
    };
    for (const auto& c : cases) {
        // Reset for each name, so that a code left by the row before cannot pass for this row's
        // result.
        code = Code::sjis;
        EXPECT_EQ(char_code::parse_code(c.name, code), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(code, c.code) << c.name;
            // Whatever name code_name gives must be one that parse_code accepts.
            EXPECT_TRUE(char_code::parse_code(char_code::code_name(code), code));
        }
    }
}

}  // namespace
