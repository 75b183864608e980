// The loopback line of the sim backend.
#include <string>
#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/line/serial.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/text/sjis_bytes.h"

namespace sim {

// Bytes join the back of st.rx, the one receive queue that the shared and the own line both read
// from the front.
void deliver(std::string_view sjis) {
    for (char c : sjis) st.rx.push_back((uint8_t)c);
}
void deliver_utf8(std::string_view utf8) { deliver(cp932::from_utf8(utf8)); }
void deliver_at(long long ms, std::string_view sjis) { st.timed_rx.push_back(TimedBytes{ms, std::string(sjis)}); }
std::string& sent() { return st.tx; }
int received_left() { return (int)st.rx.size(); }
void set_shared_line(bool shared) { st.shared = shared; }
void set_line_open_failure(std::string_view reason_utf8) { st.open_failure = cp932::from_utf8(reason_utf8); }
int line_speed() { return st.speed; }
bool line_is_open() { return st.module_open; }
void hang_up() { st.hung = true; }
void set_secret_asked(bool asked) { st.secret_asked = asked; }
void set_send_stuck(bool stuck) { st.send_stuck = stuck; }
void set_write_hangs_up(bool hangs) { st.write_hangs_up = hangs; }
void set_line_code(char_code::Code code) { char_code::decoder_reset(st.decoder, code); }
// st.decoder carries over from one call to the next, and its code is also the one module_send_line
// encodes in. A negative at_ms queues the text at once; 0 or more files it under that simulated
// time.
void deliver_coded(std::string_view bytes, long long at_ms) {
    const std::string sjis = char_code::decode_text(st.decoder, bytes);
    if (at_ms < 0) deliver(sjis);
    else deliver_at(at_ms, sjis);
}
void set_connects_slowly(bool slowly) { st.connects_slowly = slowly; }
void set_local_echo(bool on) { st.local_echo = on; }
void set_line_reconnects(bool reconnects) { st.line_reconnects = reconnects; }
void set_line_without_break(bool without) { st.has_break = !without; }
int breaks_sent() { return st.breaks; }
void set_line_end(serial::LineEnd end) { st.line_end = end; }
void set_marks_prompts(bool marks) { st.marks_prompts = marks; }

}  // namespace sim

namespace serial {

using sim::st;

// The program's hook for a line being connected (it sets it at every open).
static ConnectNotice connect_hook = nullptr;

// Takes a byte, waiting on the simulated clock up to ms for one to be due.
static bool take(uint8_t& b, long long ms) {
    sim::release_due();
    if (st.rx.empty() && ms > 0) {
        // The clock moves no further than the earliest event due, or ms if that comes first. With
        // ms 2000 and the clock at 1000, bytes due at 1500 give a wait of 500, while bytes due at
        // 4000 give the full 2000. An event already overdue makes the difference negative, which
        // is passed on as 0.
        long long next = sim::next_scheduled();
        for (const auto& t : st.timed_rx)
            if (next < 0 || t.at < next) next = t.at;
        long long wait = ms;
        if (next >= 0 && next - st.ms < ms) wait = next - st.ms;
        sim::advance(wait < 0 ? 0 : wait);
    }
    if (st.rx.empty()) return false;
    b = st.rx.front();
    st.rx.pop_front();
    st.idle_ms = 0;
    return true;
}

int bios_status(int, int* waiting) {
    sim::release_due();
    if (!st.shared) return 1;
    if (waiting) *waiting = (int)st.rx.size();
    return 0;
}
int bios_read(int, uint8_t* byte) {
    if (!st.shared) return 1;
    uint8_t b = 0;
    // A wait of 0 leaves the clock where it is, so an empty queue answers 1 at once.
    if (!take(b, 0)) return 1;
    *byte = b;
    return 0;
}
int bios_write(int, uint8_t byte) {
    if (!st.shared) return 1;
    // Set before the check below, so the byte that brings on the hang-up is itself lost.
    if (st.write_hangs_up) st.hung = true;
    if (st.hung) return 3;  // taken as done: the byte goes nowhere
    st.tx += (char)byte;
    // The line so far, as module_sent_as tells it.
    // (the bytes of its line end are none of the text)
    const bool end = byte == '\r' || byte == '\n';
    // The text is cleared by the first byte of the next line, not by the line end, so
    // module_sent_as can still be read after the CR. "AB", CR, LF leaves "AB"; a following "C"
    // starts afresh as "C". The flag must be tested before it is updated below.
    if (st.shared_line_ended && !end) st.sent_as.clear();
    st.shared_line_ended = end;
    if (!end) st.sent_as += (char)byte;
    st.unheld_sent = 0;
    return 0;
}
void bios_release(int) {}

void module_select_port(int) {}
void module_set_speed(int bps) { st.speed = bps; }
void module_set_line_end_cr() {}
bool module_open() {
    // A reason left in st.open_failure makes every open fail until it is emptied, as
    // take_open_failure does.
    if (!st.open_failure.empty()) {
        dos::set_io_error(st.open_failure);
        return false;
    }
    dos::clear_io_error();
    st.module_open = true;
    st.hung = false;
    st.connecting = st.connects_slowly;
    if (st.connecting && connect_hook) connect_hook(cp932::from_utf8("接続中 sim"));
    return true;
}
bool module_char_waiting() {
    sim::release_due();
    if (!st.module_open || st.rx.empty()) return false;
    // A lead byte alone does not count: 82h by itself gives false, and true once a second byte is
    // queued behind it.
    return !is_lead_byte(st.rx.front()) || st.rx.size() >= 2;
}
uint8_t module_get_byte() {
    uint8_t b = 0;
    if (!st.module_open || !take(b, 2000)) return 0;
    return b;
}
uint16_t module_get_char() {
    uint8_t b = module_get_byte();
    if (!is_lead_byte(b)) return b;
    // The second byte has a time-out of its own. 82h followed by A0h gives 82A0h; if nothing
    // follows, the low byte is 0.
    uint8_t t = module_get_byte();
    return (uint16_t)(b << 8 | t);
}
std::string_view module_buffered() {
    // A copy of the first bytes, as a device's buffer would hold them.
    static std::string held;
    // The view returned points into this static string, so the next call overwrites it. At most
    // 256 bytes are shown; a longer queue needs module_drop and another call.
    held.clear();
    if (!st.module_open) return {};
    for (size_t i = 0; i < st.rx.size() && i < 256; ++i) held += (char)st.rx[i];
    return held;
}
void module_drop(int n) {
    for (; n > 0 && !st.rx.empty(); --n) st.rx.pop_front();
}
bool module_send_line(std::string_view text) {
    // All refusals come before anything is changed, so a false leaves st.tx and the text of the
    // last line sent as they were.
    if (!st.module_open || st.hung || st.send_stuck || st.connecting) return false;
    const std::string coded = char_code::encode(st.decoder.code, text, &st.unheld_sent);
    // The coded bytes are read back through a decoder of their own, so that the receiving state in
    // st.decoder is not disturbed. The result shows characters the code could not hold as they
    // really went out, without the line end.
    char_code::Decoder back;
    char_code::decoder_reset(back, st.decoder.code);
    st.sent_as = char_code::decode_text(back, coded);
    st.tx.append(coded);
    st.tx += serial::line_end_bytes(st.line_end);
    return true;
}
// Unlike module_send_line, the byte skips the encoding and leaves module_sent_as alone.
bool module_send_byte(uint8_t byte) {
    if (!st.module_open || st.hung || st.send_stuck || st.connecting) return false;
    st.tx += (char)byte;
    return true;
}
static Break sim_break(bool usable) {
    // An unusable line answers failed even when it has no break either.
    if (!usable) return Break::failed;
    if (!st.has_break) return Break::none;
    ++st.breaks;
    st.tx += "<BREAK>";
    return Break::sent;
}
Break module_send_break() { return sim_break(st.module_open && !st.hung && !st.connecting); }
Break bios_send_break(int) { return sim_break(st.shared && !st.hung); }
LineEnd module_line_end(int) { return st.line_end; }
bool module_marks_prompts() { return st.module_open && st.marks_prompts; }
std::string module_code_name(int) { return char_code::code_name(st.decoder.code); }
std::string module_line_name(int port) { return "/dev/ttyS" + std::to_string(port); }

bool module_line_reconnects(int) { return st.line_reconnects; }
int module_unheld_sent() { return st.unheld_sent; }
std::string_view module_sent_as() { return st.sent_as; }
void module_close() {
    st.module_open = false;
    st.connecting = false;
}
void module_set_host_echo(bool) {}
void set_connect_notice(ConnectNotice hook) { connect_hook = hook; }

bool connecting() { return st.connecting; }
void cancel_connecting() {
    if (!st.connecting) return;
    // Cleared before the hook runs, so a hook that asks connecting() already gets false.
    st.connecting = false;
    if (connect_hook) connect_hook({});
    st.hung = true;
    // Marks the hang-up as already told, so that the cancelled connection is reported through
    // take_open_failure and not a second time by take_hangup_notice.
    st.hangup_noticed = true;
    st.open_failed = true;
    st.open_failure = cp932::from_utf8("回線 sim を中止しました");
}
bool take_open_failure() {
    if (!st.open_failed) return false;
    st.open_failed = false;
    dos::set_io_error(st.open_failure);
    // Emptied once handed over, otherwise the next module_open would fail with this same reason.
    st.open_failure.clear();
    return true;
}

bool hung_up() { return st.hung; }
bool take_hangup_notice() {
    if (!st.hung || st.hangup_noticed) return false;
    st.hangup_noticed = true;
    return true;
}
bool module_secret_asked() { return st.secret_asked; }
bool module_wants_local_echo(int) { return st.local_echo; }

}  // namespace serial
