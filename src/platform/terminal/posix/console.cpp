// The console: Shift-JIS text to the terminal's encoding. While the screen
// is held the text waits, so that it stands on the user's screen after the
// program has given it back.
#include "platform/terminal/posix/console.h"

#include <string>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/terminal/posix/terminal.h"

namespace px {
namespace {

struct Console {
    std::string waiting;
};
Console con;

void write_out(const std::string& s) {
    if (!s.empty()) write_console(s);
}

// In raw mode the terminal does not add CR to LF.
std::string with_cr(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) out += '\r';
        out += s[i];
    }
    return out;
}

}  // namespace

void flush_console() {
    std::string s;
    s.swap(con.waiting);
    write_out(s);
}

void console_reset() { con.waiting.clear(); }

}  // namespace px

namespace dos {

void console_write(std::string_view text) {
    std::string utf8 = cp932::to_utf8(text);
    switch (px::screen()) {
    case px::Screen::held:
    case px::Screen::lent: px::con.waiting += utf8; break;
    case px::Screen::console: px::write_out(px::with_cr(utf8)); break;
    case px::Screen::off: px::write_out(utf8); break;
    }
}

}  // namespace dos
