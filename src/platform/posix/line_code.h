// The character code of a line, as the user sets it, and the sending side
// of its conversion.
#pragma once
#include <string>
#include <string_view>

#include "platform/char_code.h"

namespace px {

// HARUMO_CODE<port>: the code of the port's line (Shift-JIS when unset);
// false with the setting in wrong when it names no code.
bool line_code_setting(int port, char_code::Code& code, std::string& wrong);

// A line for the host in its code: the bytes to send, the text as the
// host has it back in Shift-JIS, and the characters that went as "?".
struct CodedLine {
    std::string wire;
    std::string as_sent;
    int unheld = 0;
};
void code_line(char_code::Code code, std::string_view sjis, CodedLine& out);

}  // namespace px
