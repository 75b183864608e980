#include "foundation/text.h"

namespace {

struct JoinState {
    Joined fields[4];
    int next = 0;
};
JoinState joins;

size_t last_char_start(TextView s) {
    // Walk from the start: a trail byte can look like a lead byte.
    size_t i = 0, last = 0;
    while (i < s.size()) {
        last = i;
        i += char_len_at(s, i);
    }
    return last;
}

Joined& next_joined() {
    Joined& j = joins.fields[joins.next];
    joins.next = (joins.next + 1) % 4;
    j.clear();
    return j;
}

const Joined& join_pieces(std::initializer_list<TextView> pieces) {
    Joined& j = next_joined();
    for (TextView p : pieces)
        if (!j.append(p)) break;  // the text ends after the last piece that fitted
    return j;
}

}  // namespace

bool is_delimiter(uint16_t c) {
    return c <= 0x20 || c == ',' || c == 0xA4 || c == 0x8140 || c == 0x8143 || c == 0x8141;
}

bool is_blank(uint16_t c) { return c == 0x20 || c == 0x8140; }

uint16_t first_char(TextView s) { return s.empty() ? 0 : char_at(s, 0); }

uint16_t last_char(TextView s) { return s.empty() ? 0 : char_at(s, last_char_start(s)); }

uint16_t take_first_char(Text& s) {
    if (s.empty()) return 0;
    uint16_t c = char_at(s, 0);
    s.erase(0, char_len_at(s, 0));
    return c;
}

uint16_t take_last_char(Text& s) {
    if (s.empty()) return 0;
    size_t at = last_char_start(s);
    uint16_t c = char_at(s, at);
    s.erase(at);
    return c;
}

void drop_first_char(Text& s) { take_first_char(s); }
void drop_last_char(Text& s) { take_last_char(s); }

Text take_first_chars(Text& s, int n) {
    size_t i = 0;
    for (int k = 0; k < n && i < s.size(); ++k) i += char_len_at(s, i);
    Text head = s.substr(0, i);
    s.erase(0, i);
    return head;
}

Text take_word(Text& s) {
    size_t i = 0;
    while (i < s.size() && is_delimiter(char_at(s, i))) i += char_len_at(s, i);
    size_t start = i;
    while (i < s.size() && !is_delimiter(char_at(s, i))) i += char_len_at(s, i);
    Text word = s.substr(start, i - start);
    s.erase(0, i);
    return word;
}

Text trim_left(TextView s) {
    size_t i = 0;
    while (i < s.size() && is_delimiter(char_at(s, i))) i += char_len_at(s, i);
    return Text(s.substr(i));
}

Text trim_right(TextView s) {
    size_t i = 0, end = 0;
    while (i < s.size()) {
        size_t n = char_len_at(s, i);
        if (!is_delimiter(char_at(s, i))) end = i + n;
        i += n;
    }
    return Text(s.substr(0, end));
}

Text trim_both(TextView s) { return trim_right(trim_left(s)); }

size_t find_bytes(TextView s, TextView pattern, size_t from) {
    if (pattern.empty()) return TextView::npos;
    size_t i = 0;
    while (i < from && i < s.size()) i += char_len_at(s, i);
    for (; i + pattern.size() <= s.size(); i += char_len_at(s, i))
        if (s.compare(i, pattern.size(), pattern) == 0) return i;
    return TextView::npos;
}

int find(TextView s, TextView pattern) {
    if (pattern.empty()) return 0;
    int pos = 1;
    for (size_t i = 0; i + pattern.size() <= s.size(); i += char_len_at(s, i), ++pos)
        if (s.compare(i, pattern.size(), pattern) == 0) return pos;
    return 0;
}

bool equal(TextView a, TextView b) { return a == b; }

TextView leading_bytes(TextView s, size_t n) {
    size_t i = 0;
    while (i < s.size()) {
        size_t len = char_len_at(s, i);
        if (i + len > n) break;
        i += len;
    }
    return s.substr(0, i);
}

int char_count(TextView s) {
    int n = 0;
    for (size_t i = 0; i < s.size(); i += char_len_at(s, i)) ++n;
    return n;
}

void upper_case(Text& s) {
    for (size_t i = 0; i < s.size(); i += char_len_at(s, i))
        if (char_len_at(s, i) == 1 && s[i] >= 'a' && s[i] <= 'z') s[i] = (char)(s[i] - 'a' + 'A');
}

Text upper_cased(TextView s) {
    Text t(s);
    upper_case(t);
    return t;
}

Number number_from_text(TextView s) {
    size_t i = 0;
    bool negative = false;
    if (!s.empty()) {
        uint16_t c = char_at(s, 0);
        if (c == '-' || c == 0x817C) {  // "-" or "－"
            negative = true;
            i += char_len_at(s, 0);
        }
    }
    long value = 0;
    int digits = 0;
    while (i < s.size()) {
        uint16_t c = char_at(s, i);
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 0x824F && c <= 0x8258) d = c - 0x824F;  // "０" to "９"
        else return Number{0, false};
        if (value < 100000000L) value = value * 10 + d;  // stays far inside 32 bits
        ++digits;
        i += char_len_at(s, i);
    }
    if (digits == 0) return Number{0, false};
    return Number{negative ? -value : value, true};
}

Text text_from_number(long n) { return std::to_string(n); }

const Joined& join(TextView a, TextView b) { return join_pieces({a, b}); }
const Joined& join(TextView a, TextView b, TextView c) { return join_pieces({a, b, c}); }
const Joined& join(TextView a, TextView b, TextView c, TextView d) { return join_pieces({a, b, c, d}); }

// ---- fitting to display columns ----

namespace {
constexpr int FIT_PIECE_MAX = 256;
}

// Every received line passes here at least twice: runs of characters that
// go into the piece unchanged are copied whole, not one by one.
Fitted fit_line(TextView text, int width) {
    if (width > FIT_PIECE_MAX) width = FIT_PIECE_MAX;
    Fitted out;
    int columns = 0;  // of the piece; a character's bytes are its columns
    size_t run = 0;   // start of the run not yet copied
    size_t i = 0;
    while (i < text.size()) {
        const size_t len = char_len_at(text, i);
        const uint8_t b = (uint8_t)text[i];
        // A lead byte at the end, or whose second byte is a control
        // character, has no trail: it is dropped (the control character is
        // taken alone).
        const bool lead_alone = is_lead_byte(b) && (len == 1 || (uint8_t)text[i + 1] < 32);
        if ((len == 1 && b < 32 && b != '\t') || lead_alone) {
            out.piece.append(text.substr(run, i - run));
            run = ++i;  // other control characters are dropped
            continue;
        }
        const int w = len == 2 ? 2 : b == '\t' ? 8 - (columns + 1) % 8 : 1;
        if (columns + w > width) break;
        if (b == '\t' && len == 1) {
            out.piece.append(text.substr(run, i - run));
            out.piece.append((size_t)w, ' ');
            run = i + 1;
        }
        columns += w;
        i += len;
    }
    out.piece.append(text.substr(run, i - run));
    out.rest = Text(text.substr(i));
    return out;
}

void text_reset() { joins = JoinState{}; }
