// The character code a line speaks, converted at the line's edge: what is
// received becomes Shift-JIS (CP932) before the program sees it, and what
// is sent leaves in the line's code. Pure conversion, no I/O; the tables
// are built once from the C library's iconv.
//
// Received text keeps its bytes below 80h as they are (controls, line
// ends, escape sequences), so everything that looks for them works as on a
// Shift-JIS line. A sequence that is not valid in the code, and a character
// that Shift-JIS has no form of, each become one "〓"; a character cut by
// the end of a read is held until the rest arrives.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace char_code {

enum class Code : uint8_t { sjis, utf8, euc_jp };

// "sjis", "utf-8", "euc-jp" (any case; also "shift_jis", "cp932", "utf8",
// "eucjp"). False for anything else.
bool parse_code(std::string_view name, Code& code);
// The name as the user writes it: "sjis", "utf-8", "euc-jp".
const char* code_name(Code code);

// "〓" in Shift-JIS: the stand-in for what cannot be shown.
inline constexpr char STAND_IN[] = "\x81\xAC";

// The receiving side of a line: bytes of a character cut by the end of
// what came so far are held here until it is whole.
struct Decoder {
    Code code = Code::sjis;
    uint8_t held[4] = {};
    int held_len = 0;
};
void decoder_reset(Decoder& d, Code code);

// The room decode needs at out for n bytes in.
constexpr size_t decode_room(size_t n) { return 2 * (n + 4); }
// Converts n received bytes to Shift-JIS at out (decode_room(n) bytes of
// room); the bytes written. A Shift-JIS decoder copies them as they are.
size_t decode(Decoder& d, const uint8_t* in, size_t n, uint8_t* out);
// Nothing more comes: a character still held is written as the stand-in
// (at most 2 bytes); the bytes written.
size_t decode_end(Decoder& d, uint8_t* out);
// The same for whole texts (tests, the simulated line).
std::string decode_text(Decoder& d, std::string_view in);

// A Shift-JIS text in the code. Each character the code cannot hold (and
// a lead byte without its trail byte) is written "?", and counted in
// *unheld when given.
std::string encode(Code code, std::string_view sjis, int* unheld = nullptr);

}  // namespace char_code
