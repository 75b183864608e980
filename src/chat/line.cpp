// The communications line. A port the parent left open is used as found
// (shared line, through the BIOS-like service); otherwise the program opens
// the port itself through the serial module (own line) and closes it at exit.
#include "chat/line.h"

#include <cstring>

#include "chat/hooks.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/line/serial.h"
#include "platform/terminal/session.h"
#include "screen/key_reader.h"
#include "screen/layout.h"

LineState line;

namespace {

using serial::PORT_MAX;
constexpr int SPEED_MIN = 1200;
constexpr int SPEED_MAX = 9600;
constexpr int ECHO_WAIT_LONG = 5;
constexpr int ECHO_WAIT_SHORT = 2;
constexpr int QUIET_SECONDS = 5;
constexpr int PAUSE_MS = 100;
constexpr int SHORT_PAUSE_MS = 10;
// The most lines taken in one go before the key wait's other steps (the
// pointer, the mouse, the clock) have their turn again.
constexpr int BURST_LINES = 256;
constexpr size_t RUN_MAX = 512;
// A byte the BIOS keeps refusing is given up after this long; the rest of
// the line is not sent.
constexpr long long SEND_GIVE_UP_MS = 10000;

// The port number for the service. A damaged CHAT.ENV can hold any value;
// one outside 0..PORT_MAX is taken as port 0.
int line_port() {
    int p = environment_record.port;
    return (p >= 0 && p <= PORT_MAX) ? p : 0;
}

int line_open_speed() {
    int s = environment_record.line_speed;
    if (s < SPEED_MIN) return SPEED_MIN;
    if (s > SPEED_MAX) return SPEED_MAX;
    return s;
}

// Whole seconds of the time of day since start, counted across midnight.
int seconds_since(int start) {
    int d = dos::time_of_day() - start;
    if (d < 0) d += 86400;
    return d;
}

// Waits a little for the line: until a byte arrives, a key is pressed or ms
// pass. When the wait cannot block (a key is already waiting, or the line
// holds bytes that do not yet make a whole character) it sleeps briefly
// instead, so that a caller's loop never spins.
void line_pause(int ms) {
    if (kbd::key_waiting()) {
        dos::sleep_ms(SHORT_PAUSE_MS);
        return;
    }
    long long before = dos::ticks_ms();
    kbd::wait_input(ms, true);
    if (dos::ticks_ms() == before && !kbd::key_waiting() && !char_waiting()) dos::sleep_ms(SHORT_PAUSE_MS);
}

// Sends one byte on a shared line; false when the service would not take it.
bool bios_send(int port, uint8_t b) {
    long long start = dos::ticks_ms();
    while (serial::bios_write(port, b) > 4) {
        if (serial::hung_up() || dos::ticks_ms() - start > SEND_GIVE_UP_MS) return false;
        dos::sleep_ms(SHORT_PAUSE_MS);
    }
    return true;
}

// What the line's code has no form of went as "?": the user is told, once
// for the line.
void tell_unheld() {
    if (serial::module_unheld_sent() == 0) return;
    Text notice("文字コード "_sj);
    notice += serial::module_code_name(line_port());
    notice += " に無い文字を ? で送りました"_sj;
    status_flash(notice);
}

// The offline test mode: the line is shown as if the host had sent it back
// under the active pattern's sample speaker; a line half received goes on
// afterwards.
void show_offline(TextView text) {
    process_line_aside(delimiter_label(environment_record.active_delimiter) + Text(text));
}

// Takes the host's echo of the text and its line end off the line: a CR
// or a CR LF sent comes back as CR LF, an LF as LF, or as CR LF from a
// terminal that echoes a line's end so. Bytes that are not echo go to the
// received text; after a second such interruption the rest of the echo is
// left to arrive as ordinary text.
void consume_echo(TextView text) {
    const bool lf_end = serial::module_line_end(line_port()) == serial::LineEnd::lf;
    Text expected = Text(text) + (lf_end ? "\n" : "\r\n");
    size_t next = 0;
    bool mismatch = false;
    while (next < expected.size()) {
        uint8_t b = 0;
        if (!get_byte_timed(line.echo_wait, b)) {
            line.echo_wait = ECHO_WAIT_SHORT;
            return;
        }
        line.echo_wait = ECHO_WAIT_LONG;
        if (b == 0) continue;
        if (lf_end && b == '\r' && next + 1 == expected.size()) continue;
        // A host's prompt mark is no echo and no text: it goes where it
        // came, and the echo goes on.
        if (b == serial::PROMPT_MARK && !line.line_shared && serial::module_marks_prompts()) {
            process_char(b);
            continue;
        }
        if (b == (uint8_t)expected[next]) {
            ++next;
            continue;
        }
        process_char(b);
        if (mismatch) return;
        mismatch = true;
        wait_line_quiet();
    }
}

// The first time the line is seen hung up (checked whenever the line is
// looked at, so also while the program waits idle): the notice, then the
// lasting mark.
void notice_hangup() {
    if (!serial::take_hangup_notice()) return;
    message_box("回線が切断されました"_sj);
    no_line_mark(true);
    chat_hooks.line_dropped("相手が切断しました"_sj);
}

// While a line is being connected its mark stands where the mark of no
// line would: the program goes on meanwhile, and the input line stays in
// view.
void connect_notice(std::string_view text) {
    if (text.empty()) no_line_mark(false);
    else connecting_mark();
}

// The first time a connection that was being made is seen to have failed
// (or been given up): why, then the mark of no line.
void notice_open_failure() {
    if (!serial::take_open_failure()) return;
    const Text reason(dos::io_error().empty() ? "回線が開けません"_sj : dos::io_error());
    message_box(reason);
    no_line_mark(true);
    chat_hooks.line_dropped(reason);
}

}  // namespace

void open_line() {
    int port = line_port();
    int waiting = 0;
    line.line_shared = serial::bios_status(port, &waiting) == 0;
    if (!line.line_shared) {
        serial::module_select_port(port);
        serial::module_set_speed(line_open_speed());
        serial::module_set_line_end_cr();
        serial::module_set_host_echo(environment_record.echo_mode == 0);
        serial::set_connect_notice(connect_notice);
        if (!serial::module_open()) {
            // The program goes on without a line, and shows that it has
            // none until one is open again.
            line.line_open = false;
            const Text reason(dos::io_error().empty() ? "回線が開けません"_sj : dos::io_error());
            message_box(reason);
            no_line_mark(true);
            chat_hooks.line_dropped(reason);
            return;
        }
    }
    line.line_open = true;
    if (!serial::connecting()) no_line_mark(serial::hung_up());
}

TextView last_sent() { return line.last_sent.view(); }

bool host_asks_secret() {
    if (line.line_open && !line.line_shared && serial::module_secret_asked()) return true;
    return half_line_asks_secret();
}

bool line_usable() { return line.line_open && !serial::hung_up() && !serial::connecting(); }

bool line_to_send_on() {
    if (line.line_open && !line.line_shared && serial::connecting()) {
        message_box("接続中のため送信できません"_sj);
        return false;
    }
    if (!line_usable()) {
        message_box("回線が無いため送信できません"_sj);
        no_line_mark(true);
        return false;
    }
    return true;
}

bool cancel_connecting() {
    if (!line.line_open || line.line_shared || !serial::connecting()) return false;
    serial::cancel_connecting();
    notice_open_failure();
    return true;
}

void close_line() {
    if (!line.line_open) return;
    chat_hooks.line_closed();
    if (!line.line_shared) {
        serial::bios_release(line_port());
        serial::module_close();
    }
    line.line_open = false;
}

bool char_waiting() {
    if (!line.line_open) return false;
    notice_hangup();
    notice_open_failure();
    if (line.line_shared) {
        int waiting = 0;
        return serial::bios_status(line_port(), &waiting) == 0 && waiting > 0;
    }
    return serial::module_char_waiting();
}

uint8_t get_byte() {
    if (!line.line_open) return 0;
    if (!line.line_shared) return serial::module_get_byte();
    int port = line_port();
    for (;;) {
        int waiting = 0;
        if (serial::bios_status(port, &waiting) == 0 && waiting > 0) break;
        if (serial::hung_up()) return 0;
        line_pause(PAUSE_MS);
    }
    uint8_t b = 0;
    if (serial::bios_read(port, &b) != 0) return 0;
    return b;
}

uint16_t get_char() {
    if (!line.line_open) return 0;
    if (!line.line_shared) return serial::module_get_char();
    uint8_t b = get_byte();
    if (!is_lead_byte(b)) return b;
    uint8_t trail = get_byte();
    return (uint16_t)(b << 8 | trail);
}

bool put_line(TextView text) {
    if (!line.line_open) return false;
    if (!line.line_shared) {
        serial::module_set_host_echo(environment_record.echo_mode == 0);
        const bool sent = serial::module_send_line(text);
        if (sent) tell_unheld();
        return sent;
    }
    // A shared line found gone while the text goes (a descriptor open for
    // reading only fails its first write) has not taken it: the text is the
    // user's again. One that stops taking bytes part of the way is told here.
    const int port = line_port();
    const std::string_view end = serial::line_end_bytes(serial::module_line_end(port));
    for (size_t i = 0; i < text.size() + end.size(); ++i) {
        const uint8_t b = i < text.size() ? (uint8_t)text[i] : (uint8_t)end[i - text.size()];
        if (!bios_send(port, b) || serial::hung_up()) {
            if (i == 0 || serial::hung_up()) return false;
            message_box("送信できません"_sj);
            return true;
        }
    }
    tell_unheld();
    return true;
}

void tend_line() {
    if (line.line_open) (void)char_waiting();
}

bool put_byte(uint8_t b) {
    if (!line.line_open) return false;
    if (!line.line_shared) return serial::module_send_byte(b);
    return bios_send(line_port(), b) && !serial::hung_up();
}

serial::Break put_break() {
    if (!line.line_open) return serial::Break::failed;
    return line.line_shared ? serial::bios_send_break(line_port()) : serial::module_send_break();
}

void poll_line() {
    if (!line.line_open) return;
    if (char_waiting()) process_char(get_char());
}

void poll_received() {
    if (!line.line_open) return;
    // The rows of the lines wait until the screen is next drawn on or looked
    // at (a frame among others), and are drawn once then.
    defer_stream_rows();
    defer_window_rows();
    for (int lines = 0; lines < BURST_LINES; ++lines) {
        bool line_ended = false;
        while (!line_ended && char_waiting()) {
            TextView held = line.line_shared ? TextView() : serial::module_buffered();
            const size_t used = held.empty() ? 0 : received_run(held.substr(0, RUN_MAX));
            if (used > 0) {
                // Off the line before they are processed: a disk error that
                // abandons the line leaves them taken, as one by one.
                char run[RUN_MAX];
                std::memcpy(run, held.data(), used);
                serial::module_drop((int)used);
                line_ended = run[used - 1] == '\n';
                process_run(TextView(run, used));
                continue;
            }
            // An escape, a character split across the buffer's end, or a
            // shared line: one character the ordinary way.
            const uint32_t lines_before = lines_processed();
            process_char(get_char());
            line_ended = lines_processed() != lines_before;
        }
        // The line has gone quiet: what it brought is in the log now.
        if (!line_ended) return flush_log();
        if (key_available() || plat::stop_requested()) return;
    }
}

// A half line that has stopped growing is a prompt, not a line still
// coming: the wait ends once it has been quiet for a moment. One that keeps
// growing is waited for at most QUIET_SECONDS.
void wait_line_quiet() {
    int start = dos::time_of_day();
    poll_line();
    while (line_half_in() && seconds_since(start) < QUIET_SECONDS) {
        // A prompt the host has marked as one is not waited for at all.
        const long long quiet = received_quiet_ms();
        if (quiet >= PARTIAL_QUIET_MS || half_line_is_prompt()) return;
        if (!char_waiting()) line_pause((int)(PARTIAL_QUIET_MS - quiet));
        poll_line();
    }
}

bool get_byte_timed(int seconds, uint8_t& byte) {
    int start = dos::time_of_day();
    for (;;) {
        if (char_waiting()) {
            byte = get_byte();
            return true;
        }
        if (seconds_since(start) >= seconds) return false;
        line_pause(PAUSE_MS);
    }
}

bool send_line(TextView text, bool secret) {
    // A text too long to be kept could never be recognised as the host's
    // echo of it anyway.
    if (secret || !line.last_sent.set(text)) line.last_sent.clear();
    if (offline_test) {
        if (!text.empty() && !secret) show_offline(text);
        return true;
    }
    if (line.line_open) notice_hangup();
    if (!line_to_send_on()) return false;
    wait_line_quiet();
    // A line left unfinished (a prompt) is completed by what the host sends
    // next, the echo of this line among it: nothing is taken off the line.
    const bool unfinished = line_half_in();
    if (!put_line(text)) {
        // Nothing of it left: the text is the user's again, as without a
        // line.
        notice_hangup();
        message_box(serial::hung_up() ? "回線が無いため送信できません"_sj : "相手が受信しないため送信できません"_sj);
        if (serial::hung_up()) no_line_mark(true);
        return false;
    }
    // In the line's code the host may have the text a little otherwise
    // (what the code lacks as "?"): its echo and its own remark come so.
    const Text as_sent(serial::module_sent_as());
    if (secret) {
        expect_secret_echo(as_sent);
        return true;
    }
    if (!line.last_sent.set(as_sent)) line.last_sent.clear();
    // Where the host does not echo, the line shows as the user's own here
    // (a secret never does).
    if (serial::module_wants_local_echo(line_port())) echo_sent_line(as_sent);
    if (environment_record.echo_mode != 0 || unfinished) return true;
    consume_echo(as_sent);
    return true;
}

bool send_and_wait(TextView text) {
    // Without a line nothing more can go: the sending of a file ends.
    if (!send_line(text)) return false;
    // Without a host to answer (empty line, offline test, a line that hung
    // up meanwhile) there is nothing to wait for: one look at the keyboard.
    if (text.empty() || offline_test || !line_usable()) {
        if (key_available()) return read_key() != kbd::KEY_ESC;
        return true;
    }
    for (;;) {
        poll_line();
        if (line_half_in()) break;
        if (key_available() && read_key() == kbd::KEY_ESC) return false;
        if (serial::hung_up()) return true;
        if (!char_waiting()) line_pause(PAUSE_MS);
    }
    wait_line_quiet();
    return true;
}

Text delimiter_label(TextView pattern) {
    Text p(pattern);
    uint16_t close = take_last_char(p);
    // No opening character: a blank stands in its place.
    const bool no_opening = first_char(p) == first_char("無"_sj);
    if (no_opening) drop_first_char(p);
    Text label(no_opening ? 1 : 0, ' ');
    label += p;
    label += "handle";
    if (close != 0) label += char_text(close);
    return label;
}

void line_reset() { line = LineState{}; }
