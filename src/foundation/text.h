// Values and texts: Shift-JIS characters, fixed-capacity text fields, words
// and delimiters, numbers in text, and the four rotating joined texts.
//
// A character is one byte, or two when the first is a lead byte (81h-9Fh or
// E0h-FFh) and a second byte follows; as a value, lead * 256 + trail. No
// operation splits a double-byte character. Positions and counts are in
// characters unless a name says bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/text/sjis_bytes.h"

using Text = std::string;        // a working text (no capacity of its own)
using TextView = std::string_view;

// Byte length of the character starting at s[i].
inline size_t char_len_at(TextView s, size_t i) {
    return (is_lead_byte((uint8_t)s[i]) && i + 1 < s.size()) ? 2 : 1;
}
// Value of the character starting at s[i].
inline uint16_t char_at(TextView s, size_t i) {
    return char_len_at(s, i) == 2 ? (uint16_t)((uint8_t)s[i] << 8 | (uint8_t)s[i + 1]) : (uint8_t)s[i];
}
// The bytes of a character value.
inline Text char_text(uint16_t c) {
    if (c > 0xFF) return Text{(char)(c >> 8), (char)(c & 0xFF)};
    return Text(1, (char)c);
}
inline int char_bytes(uint16_t c) { return c > 0xFF ? 2 : 1; }

// A text field of fixed capacity N bytes. Storing a longer text stores
// nothing; an append that does not fit appends nothing.
template <int N>
struct Field {
    static constexpr int capacity = N;
    uint16_t len = 0;
    char data[N] = {};

    TextView view() const { return TextView(data, len); }
    operator TextView() const { return view(); }
    Text str() const { return Text(data, len); }
    bool empty() const { return len == 0; }
    int size() const { return len; }
    void clear() { len = 0; }

    bool set(TextView s) {
        if (s.size() > (size_t)N) return false;
        if (!s.empty()) std::memmove(data, s.data(), s.size());
        len = (uint16_t)s.size();
        return true;
    }
    bool append(TextView s) {
        if (len + s.size() > (size_t)N) return false;
        if (!s.empty()) std::memmove(data + len, s.data(), s.size());
        len = (uint16_t)(len + s.size());
        return true;
    }
    bool append_char(uint16_t c) { return append(char_text(c)); }
};

template <int N>
inline bool operator==(const Field<N>& a, TextView b) { return a.view() == b; }

// ---- delimiters and words ----
// Delimiters: bytes 00h-20h, "," and A4h; the double-byte 8140h, 8143h, 8141h.
bool is_delimiter(uint16_t c);
// Blanks: 20h and 8140h.
bool is_blank(uint16_t c);

// ---- character operations (on working texts) ----
uint16_t first_char(TextView s);   // 0 for an empty text
uint16_t last_char(TextView s);
uint16_t take_first_char(Text& s);
uint16_t take_last_char(Text& s);
void drop_first_char(Text& s);
void drop_last_char(Text& s);
Text take_first_chars(Text& s, int n);
// Removes leading delimiters, then removes and gives the characters up to
// (not including) the next delimiter.
Text take_word(Text& s);
Text trim_left(TextView s);
Text trim_right(TextView s);
Text trim_both(TextView s);
// The same cuts as views into s.
TextView trimmed_left(TextView s);
TextView trimmed_right(TextView s);
TextView trimmed_both(TextView s);
// 1-based character position of the first occurrence, 0 when none. Matches
// start only on character boundaries.
int find(TextView s, TextView pattern);
// Byte offset of the first occurrence at a character boundary, or npos.
size_t find_bytes(TextView s, TextView pattern, size_t from = 0);
bool equal(TextView a, TextView b);
// The offset of the first byte below 20h (a control character) at or after
// from, or the text's size when there is none.
size_t first_control_byte(TextView s, size_t from = 0);
// The longest leading part of at most n bytes that ends on a character
// boundary.
TextView leading_bytes(TextView s, size_t n);
int char_count(TextView s);
// Converts a to z in place; double-byte characters are never changed.
void upper_case(Text& s);
template <int N>
void upper_case(Field<N>& f) {
    Text t = f.str();
    upper_case(t);
    f.set(t);
}
Text upper_cased(TextView s);

// Decimal number: optional "-" or "－", then half- or full-width digits,
// nothing else. ok = false (value 0) otherwise, the empty text included.
struct Number {
    long value;
    bool ok;
};
Number number_from_text(TextView s);
Text text_from_number(long n);

// ---- joined texts ----
// One of four rotating 80-byte fields, used in turn: the result stays valid
// until four more joins have happened. Pieces that do not fit are left off.
using Joined = Field<80>;
const Joined& join(TextView a, TextView b);
const Joined& join(TextView a, TextView b, TextView c);
const Joined& join(TextView a, TextView b, TextView c, TextView d);

// ---- fitting to display columns ----
struct Fitted {
    Text rest;
    Text piece;
};
// Cuts the longest leading piece of at most width display columns (a tab
// becomes blanks to the next tab stop, other control characters are dropped).
Fitted fit_line(TextView text, int width);
// fit_line into a caller's buffer of FIT_PIECE_MAX bytes (a piece's bytes
// are its columns): how many bytes of text it took, and the piece's length.
constexpr int FIT_PIECE_MAX = 256;
struct FitCut {
    size_t used;
    size_t piece_bytes;
};
FitCut fit_line_into(TextView text, int width, char* piece);

// Test support: back to the start state.
void text_reset();
