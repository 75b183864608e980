// Shift-JIS (CP932) <-> UTF-8 at the edges of the program: terminal output
// and input, file names, the command line, the console. The tables are built
// once from the C library's iconv.
#pragma once
#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace cp932 {

// The Unicode code point of a character code (a byte, or lead * 256 + trail);
// 0 when the code has no Unicode form.
uint32_t to_unicode(uint16_t code);

// The character code of a Unicode code point; 0 when CP932 has no form of it.
uint16_t from_unicode(uint32_t cp);

// Whole texts. Characters without a form are replaced: "?" (one byte) going
// to CP932, U+FFFD going to UTF-8.
std::string to_utf8(std::string_view sjis);
std::string from_utf8(std::string_view utf8);

// The same as from_utf8, but each character without a form is written as
// "<U+XXXX>", so that a message can name it.
std::string from_utf8_naming(std::string_view utf8);

// True when every character of the UTF-8 text has a CP932 form.
bool representable(std::string_view utf8);

// Appends the UTF-8 encoding of a code point.
void append_utf8(std::string& out, uint32_t cp);

// Decodes one UTF-8 character at s[i] (strictly, as utf8::step reads it);
// advances i. Returns U+FFFD for a bad sequence (consuming the bytes that
// began it, one at least), and sets *complete = false when the text ends
// inside a sequence (i unchanged).
uint32_t decode_utf8(std::string_view s, size_t& i, bool* complete = nullptr);
// The one code point a converter to UTF-8 makes of the bytes, 0 when they
// make none, or more than one.
uint32_t code_point_of(iconv_t cd, const char* in, size_t len);

}  // namespace cp932
