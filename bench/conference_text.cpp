/*
 * Builds pseudo-random chat lines and gives each in UTF-8, in CP932 and with its display width.
 * next() draws a speaker, a number and a target width, fills the remark with words and pads the
 * rest; from() wraps a given remark instead. Both measure with columns_of() and convert with
 * to_sjis(). The draws come from the object's own state, so the same seed and calls give the same
 * lines.
 */
#include "conference_text.h"

#include <iconv.h>

#include <stdexcept>

namespace bench {
namespace {

const char* const SPEAKERS[] = {"taro", "花子", "jiro", "さくら", "ken", "みどり", "yuki", "翔太"};
const char* const ASCII_WORDS[] = {"hello", "yes",   "ok",   "sure", "good", "night", "see",   "you",  "later",
                                   "what",  "time",  "is",   "it",   "the",  "modem", "line",  "chat", "room",
                                   "today", "thanks", "bye", "lol",  "wait", "back",  "in",    "a",    "minute"};
const char* const JAPANESE_WORDS[] = {"こんにちは", "今日は", "いい天気", "ですね", "そうですね", "わかりました",
                                      "ありがとう", "また明日", "会議", "チャット", "モデム", "回線が",
                                      "楽しい", "よろしく", "お願いします", "了解", "本当？", "！", "、", "。",
                                      "ｶﾀｶﾅ", "漢字", "東京", "大阪", "元気？", "おやすみ"};
constexpr int MIN_COLUMNS = 20;
constexpr int MAX_COLUMNS = 79;

template <typename T, size_t N>
constexpr size_t count(T (&)[N]) {
    return N;
}

// Bytes of the UTF-8 sequence that starts with b.
int utf8_len(unsigned char b) { return b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4; }

}  // namespace

std::string to_sjis(const std::string& utf8) {
    static iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == (iconv_t)-1) throw std::runtime_error("iconv has no CP932");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t in_left = utf8.size();
    char* o = out.data();
    size_t o_left = out.size();
    // The descriptor is shared by all calls, so it is reset first to drop state left by a failed
    // conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &in_left, &o, &o_left) == (size_t)-1) throw std::runtime_error("no Shift-JIS for " + utf8);
    out.resize(out.size() - o_left);
    return out;
}

// Counts per UTF-8 sequence, not per byte: 花子 is two sequences of three bytes and gives 4, ｶﾀｶﾅ is
// four such sequences and also gives 4. The text must consist of whole sequences.
int columns_of(const std::string& utf8) {
    int cols = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char b = (unsigned char)utf8[i];
        int n = utf8_len(b);
        if (n == 1) {
            cols += 1;
        } else {
            // Half-width katakana (U+FF61..U+FF9F: EF BD A1 .. EF BE 9F) take one column.
            unsigned char b1 = (unsigned char)utf8[i + 1], b2 = (unsigned char)utf8[i + 2];
            bool half = n == 3 && b == 0xEF && ((b1 == 0xBD && b2 >= 0xA1) || b1 == 0xBE);
            cols += half ? 1 : 2;
        }
        i += (size_t)n;
    }
    return cols;
}

ConferenceText::ConferenceText(uint32_t seed, int speakers_used)
    : state_(seed ? seed : 1), speakers_used_(speakers_used > 0 && speakers_used < speakers() ? speakers_used : speakers()) {}

// Xorshift: a zero state would stay zero for ever, which is why the constructor turns seed 0 into
// 1.
uint32_t ConferenceText::rand() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
}

int ConferenceText::speakers() { return (int)count(SPEAKERS); }

ConferenceLine ConferenceText::from(int speaker, const std::string& remark) {
    std::string utf8 = "[ch1:" + std::to_string(10 + speaker) + ":" + SPEAKERS[speaker % speakers()] + "]" + remark;
    return ConferenceLine{to_sjis(utf8), utf8, columns_of(utf8)};
}

ConferenceLine ConferenceText::next(const std::string& tag) {
    int speaker = (int)(rand() % (uint32_t)speakers_used_);
    std::string prefix = "[ch1:" + std::to_string(10 + rand() % 90) + ":" + SPEAKERS[speaker] + "]";
    int target = MIN_COLUMNS + (int)(rand() % (MAX_COLUMNS - MIN_COLUMNS + 1));
    // A target of 40 with the prefix [ch1:42:taro], 13 columns, and no tag leaves 27. The widest
    // prefix takes 15, so at the smallest target of 20 a tag may use 5 columns; room must not go
    // negative, as the padding casts it to size_t.
    int room = target - columns_of(prefix) - columns_of(tag);
    std::string remark;
    bool japanese = rand() % 2;
    for (int tries = 0; tries < 8 && room > 0;) {
        if (rand() % 3 == 0) japanese = !japanese;
        std::string word = japanese ? JAPANESE_WORDS[rand() % count(JAPANESE_WORDS)]
                                    : ASCII_WORDS[rand() % count(ASCII_WORDS)];
        if (!japanese && !remark.empty()) word = " " + word;
        int w = columns_of(word);
        if (w > room) {
            // Only a word that does not fit uses up a try, so the loop ends when the room is
            // filled or after eight misses.
            ++tries;
            continue;
        }
        remark += word;
        room -= w;
    }
    // One column per z brings the line to exactly its target width.
    remark.append((size_t)room, 'z');
    std::string utf8 = prefix + tag + remark;
    return ConferenceLine{to_sjis(utf8), utf8, columns_of(utf8)};
}

}  // namespace bench
