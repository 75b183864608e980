// The character code of a line, as the user sets it, and the sending side
// of its conversion.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text/char_code.h"

namespace px {

// HARUMO_CODE<port>: the code of the port's line; false with the setting
// in wrong when it names no code. Unset: the code of the user's locale on
// a command's line (exec:), Shift-JIS on every other.
bool line_code_setting(int port, char_code::Code& code, std::string& wrong);
// The code of the user's locale (LC_ALL, LC_CTYPE, LANG): UTF-8 or EUC-JP
// where its codeset is one of them, Shift-JIS for any other.
char_code::Code locale_code();

// A line for the host in its code: the bytes to send, the text as the
// host has it back in Shift-JIS, and the characters that went as "?".
struct CodedLine {
    std::string wire;
    std::string as_sent;
    int unheld = 0;
};
void code_line(char_code::Code code, std::string_view sjis, CodedLine& out);

// The same for a line given a byte at a time (a shared line's writes): a
// lead byte waits for its trail byte, and the line so far is kept in line
// until the byte after its line end (CR, CR LF or LF) starts the next one.
struct ByteCoder {
    uint8_t lead = 0;
    bool line_ended = false;
    bool ended_by_cr = false;
};
// The bytes to write for b; none while a lead byte waits.
std::string code_byte(char_code::Code code, ByteCoder& coder, uint8_t b, CodedLine& line);

}  // namespace px
