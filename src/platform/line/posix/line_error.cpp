#include "platform/line/posix/line_error.h"

#include <locale.h>

#include <cstdint>
#include <cstring>

#include "platform/dos.h"
#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"

namespace px {
namespace {

// Notices hold this many bytes; a reason longer than that would be cut at
// the box's edge.
constexpr size_t NOTICE_BYTES = 72;

}  // namespace

std::string reason(int err) {
    static locale_t loc = newlocale(LC_MESSAGES_MASK, "", (locale_t)0);
    const char* s = loc ? strerror_l(err, loc) : strerror(err);
    return s ? s : "";
}

// A device path too long for the notice is shortened at its front, on a
// "/" where one fits, so that the reason is always read whole:
// "回線 …/line は…".
void fail(const std::string& dev, const std::string& what) {
    const std::string head = cp932::from_utf8("回線 "), tail = cp932::from_utf8(" " + what);
    const std::string path = cp932::from_utf8(dev);
    std::string shown = path;
    if (head.size() + path.size() + tail.size() > NOTICE_BYTES) {
        const std::string dots = cp932::from_utf8("…");
        size_t room = NOTICE_BYTES > head.size() + tail.size() + dots.size()
                          ? NOTICE_BYTES - head.size() - tail.size() - dots.size()
                          : 0;
        size_t want = path.size() > room ? path.size() - room : 0;
        size_t from = 0;  // the first character boundary at or after want
        while (from < want) from += is_lead_byte((uint8_t)path[from]) && from + 1 < path.size() ? 2 : 1;
        size_t slash = path.find('/', from);  // "/" is never the second byte of a character
        if (slash != std::string::npos && slash + 1 < path.size()) from = slash;
        shown = dots + path.substr(from);
    }
    dos::set_io_error(head + shown + tail);
}

namespace {

// The setting names the port: the reason fits the box whole, with the
// setting as written (its plain ASCII) and the values there are.
void fail_setting(const std::string& wrong, const char* what) {
    std::string shown;
    for (char c : wrong) shown += (c >= ' ' && c <= '~') ? c : '?';
    if (shown.size() > 32) shown = shown.substr(0, 31) + "~";
    dos::set_io_error(cp932::from_utf8(shown + what));
}

}  // namespace

void fail_code(const std::string& wrong) {
    fail_setting(wrong, " は文字コードではありません (sjis, utf-8, euc-jp)");
}

void fail_line_end(const std::string& wrong) { fail_setting(wrong, " は改行ではありません (cr, crlf, lf)"); }

}  // namespace px
