#include "foundation/text.h"

#include <bit>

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

// The largest character boundary at or before p (p < the text's size, or
// equal to it), as char_len_at walks the text from its start: a byte that
// cannot be a lead byte ends a character, so the lead-range bytes after the
// last such byte pair up from there.
size_t boundary_at_or_before(const uint8_t* s, size_t p) {
    size_t k = p;
    while (k > 0 && is_lead_byte(s[k - 1])) --k;
    return (p - k) % 2 == 0 ? p : p - 1;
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

// Eight bytes at a time: a byte below 20h sets the high bit of its place
// in (x - 0x20 each) & ~x, and the lowest place so set is the first such
// byte (only places above it can be set by the borrow).
size_t first_control_byte(TextView s, size_t from) {
    static_assert(std::endian::native == std::endian::little, "the byte places are counted from the low end");
    constexpr uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const uint8_t* p = (const uint8_t*)s.data();
    const size_t n = s.size();
    size_t i = from;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, p + i, 8);
        if (const uint64_t hit = (x - ones * 0x20) & ~x & highs) return i + (size_t)__builtin_ctzll(hit) / 8;
    }
    for (; i < n; ++i)
        if (p[i] < 32) return i;
    return n;
}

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

TextView trimmed_left(TextView s) {
    size_t i = 0;
    while (i < s.size() && is_delimiter(char_at(s, i))) i += char_len_at(s, i);
    return s.substr(i);
}

TextView trimmed_right(TextView s) {
    size_t i = 0, end = 0;
    while (i < s.size()) {
        size_t n = char_len_at(s, i);
        if (!is_delimiter(char_at(s, i))) end = i + n;
        i += n;
    }
    return s.substr(0, end);
}

TextView trimmed_both(TextView s) { return trimmed_right(trimmed_left(s)); }

Text trim_left(TextView s) { return Text(trimmed_left(s)); }
Text trim_right(TextView s) { return Text(trimmed_right(s)); }
Text trim_both(TextView s) { return Text(trimmed_both(s)); }

// Every received line is searched several times: the places of the first
// byte are found at once, and each is then kept only on a boundary.
size_t find_bytes(TextView s, TextView pattern, size_t from) {
    if (pattern.empty()) return TextView::npos;
    const uint8_t* p = (const uint8_t*)s.data();
    const size_t n = s.size(), m = pattern.size();
    for (size_t i = from; i < n && m <= n - i;) {
        const void* hit = std::memchr(p + i, pattern[0], n - m + 1 - i);
        if (!hit) break;
        const size_t at = (size_t)((const uint8_t*)hit - p);
        if (boundary_at_or_before(p, at) == at && (m == 1 || std::memcmp(p + at + 1, pattern.data() + 1, m - 1) == 0))
            return at;
        i = at + 1;
    }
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
    if (s.size() <= n) return s;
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

// What a byte is to the fitter.
enum ByteKind : uint8_t { PLAIN, LEAD, CONTROL, TAB };
struct ByteKinds {
    ByteKind kind[256];
    constexpr ByteKinds() : kind() {
        for (int b = 0; b < 256; ++b)
            kind[b] = b == '\t' ? TAB : b < 32 ? CONTROL : is_lead_byte((uint8_t)b) ? LEAD : PLAIN;
    }
};
constexpr ByteKinds byte_kinds;

}  // namespace

// Every received line passes here several times, so the common characters
// take the shortest way.
FitCut fit_line_into(TextView text, int width, char* piece) {
    if (width > FIT_PIECE_MAX) width = FIT_PIECE_MAX;
    const uint8_t* s = (const uint8_t*)text.data();
    const size_t n = text.size();
    size_t i = 0, out = 0;  // a character's bytes are its columns
    const size_t columns_max = width > 0 ? (size_t)width : 0;
    if (first_control_byte(text) == n) {
        // Columns are bytes: the piece ends at the last boundary that fits,
        // and a lead byte that ends the text is dropped.
        if (n <= columns_max) {
            const size_t end = boundary_at_or_before(s, n);
            std::memcpy(piece, s, end);
            return FitCut{n, end};
        }
        const size_t end = boundary_at_or_before(s, columns_max);
        std::memcpy(piece, s, end);
        // A lone lead byte just past the cut is dropped all the same.
        return FitCut{end + 1 == n && is_lead_byte(s[end]) ? n : end, end};
    }
    while (i < n) {
        switch (byte_kinds.kind[s[i]]) {
        case PLAIN:
            if (out + 1 > columns_max) return FitCut{i, out};
            piece[out++] = (char)s[i++];
            break;
        case LEAD:
            // A lead byte at the end, or whose second byte is a control
            // character, has no trail: it is dropped (the control character
            // is taken alone).
            if (i + 1 == n || s[i + 1] < 32) {
                ++i;
                break;
            }
            if (out + 2 > columns_max) return FitCut{i, out};
            piece[out++] = (char)s[i];
            piece[out++] = (char)s[i + 1];
            i += 2;
            break;
        case TAB: {
            const size_t w = 8 - (out + 1) % 8;
            if (out + w > columns_max) return FitCut{i, out};
            std::memset(piece + out, ' ', w);
            out += w;
            ++i;
            break;
        }
        case CONTROL: ++i; break;  // other control characters are dropped
        }
    }
    return FitCut{i, out};
}

Fitted fit_line(TextView text, int width) {
    char piece[FIT_PIECE_MAX];
    const FitCut cut = fit_line_into(text, width, piece);
    return Fitted{Text(text.substr(cut.used)), Text(piece, cut.piece_bytes)};
}

void text_reset() { joins = JoinState{}; }
