// The own line: the serial module's operations on the line the program
// opens itself, a device or a line that is not one (a connection or a
// command), whichever HARUMO_PORT<n> names.
#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/line/posix/crash_restore.h"
#include "platform/line/posix/device.h"
#include "platform/line/posix/device_lock.h"
#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/hang_up.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_code.h"
#include "platform/line/posix/line_end.h"
#include "platform/line/posix/line_error.h"
#include "platform/line/posix/line_reading.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/net_line.h"
#include "platform/line/posix/other_line.h"
#include "platform/line/posix/local_echo.h"
#include "platform/line/posix/port_setting.h"
#include "platform/line/posix/receive_ring.h"
#include "platform/line/posix/telnet.h"
#include "platform/line/serial.h"
#include "platform/terminal/posix/input.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"

namespace px {
namespace {

constexpr int RECEIVE_TIMEOUT_MS = 2000;
// A line the far end does not take within this long is not sent.
constexpr int SEND_WAIT_MS = 3000;
// What is still queued when the line closes has this long to leave.
constexpr int CLOSE_DRAIN_MS = 500;

}  // namespace
}  // namespace px

namespace serial {

using namespace px;

void module_select_port(int port) { ln.port = port; }
void module_set_speed(int bps) { ln.speed = bps; }
void module_set_line_end_cr() { ln.cr_only = true; }

bool module_open() {
    if (ln.fd >= 0 || ln.connecting) module_close();
    const std::string dev = port_setting(ln.port);
    if (std::string wrong; !line_code_setting(ln.port, ln.code, wrong)) {
        fail_code(wrong);
        return false;
    }
    if (!local_echo_setting_ok(ln.port)) return false;
    const serial::LineEnd fallback = ln.cr_only ? serial::LineEnd::cr : serial::LineEnd::crlf;
    if (std::string wrong; !line_end_setting(ln.port, kind_of(dev), fallback, ln.line_end, wrong)) {
        fail_line_end(wrong);
        return false;
    }
    if (shared_fd_of(dev) >= 0) {
        fail(dev, "が開けません: " + reason(EBADF));
        return false;
    }
    char_code::decoder_reset(ln.decoder, ln.code);
    if (Kind kind = kind_of(dev); kind != Kind::device) {
        ln.hung = false;
        ln.notice_given = false;
        ring_clear();
        ln.failure.clear();
        int fd = open_other(dev, kind);
        if (fd == CONNECTING) {
            // The program goes on while the connection is made.
            ln.connecting = true;
            ln.kind = kind;
            ln.device = dev;
            if (ln.connect_notice) ln.connect_notice(cp932::from_utf8("接続中 " + dev));
            dos::clear_io_error();
            return true;
        }
        if (fd < 0) {
            ln.fd = -1;
            return false;
        }
        take_other(fd, kind, dev);
        dos::clear_io_error();
        return true;
    }
    return open_device(dev);
}

bool module_char_waiting() {
    exec_reap();
    if (still_connecting()) idle_check();
    if (ln.fd < 0) return false;
    maybe_present();
    if (ln.hung) watch_command();
    bool whole = whole_char_held();
    if (!whole) {
        // The descriptor is read only once the buffer holds no whole
        // character: one read then takes what the line has.
        if (take_yield()) return false;
        fill();
        whole = whole_char_held();
    }
    if (whole) note_activity();
    else idle_check();
    return whole;
}

uint8_t module_get_byte() {
    if (ln.fd < 0) return 0;
    if (ln.len == 0) fill();
    long long until = ln.len == 0 ? dos::ticks_ms() + RECEIVE_TIMEOUT_MS : 0;
    while (ln.len == 0 && !ln.hung) {
        long long left = until - dos::ticks_ms();
        if (left <= 0) return 0;
        int fd = line_watch_fd();
        if (fd < 0) break;
        struct pollfd pf {fd, POLLIN, 0};
        int r = poll(&pf, 1, (int)left);
        if (r > 0) line_ready(pf.revents);
    }
    return ln.len > 0 ? ring_pop() : 0;
}

uint16_t module_get_char() {
    uint8_t b = module_get_byte();
    if (!is_lead_byte(b)) return b;
    return (uint16_t)(b << 8 | module_get_byte());
}

bool module_send_line(std::string_view text) {
    code_line(ln.code, text, ln.sent);
    if (ln.fd < 0 || ln.hung) return false;
    text = ln.sent.wire;
    std::string out;
    if (ln.kind == Kind::telnet) {
        // A changed echo setting is asked for first; like an answer, the
        // request is let go when the host has left no room for it, and then
        // the option is as it was before it was asked for: the next line
        // asks again.
        const TelnetState asked_before = ln.telnet;
        if (std::string ask = telnet_want_host_echo(ln.telnet, ln.want_host_echo); !ask.empty() && !sender_put(ask))
            ln.telnet = asked_before;
        out = telnet_encode_line(ln.telnet, text, ln.line_end);
    } else {
        out = text;
        out += line_end_bytes(ln.line_end);
    }
    // The line goes whole or not at all: one that has not begun to leave
    // when the time is up is taken back. Once part of it has gone, the rest
    // follows as the far end reads.
    const long long until = dos::ticks_ms() + SEND_WAIT_MS;
    const uint64_t from = sender_put_total();
    if (!sender_put_within(out, SEND_WAIT_MS)) return false;
    if (sender_wait_written(from + out.size(), (int)(until - dos::ticks_ms()))) return true;
    return !sender_take_back(from);
}

void module_close() {
    if (ln.connecting) {
        connect_cancel();
        ln.connecting = false;
        if (ln.connect_notice) ln.connect_notice({});
    }
    if (ln.fd < 0) return;
    sender_stop(ln.hung ? 0 : CLOSE_DRAIN_MS);
    receiver_stop();
    disarm_crash_restore();
    if (ln.kind == Kind::device) release_device();
    ::close(ln.fd);
    ln.fd = -1;
    ln.have_termios = false;
    exec_end(ln.exec);  // after the close: its pty has hung up
    ln.kind = Kind::device;
    release_lock();
    ring_clear();
}

void module_set_host_echo(bool wanted) { ln.want_host_echo = wanted; }

void set_connect_notice(ConnectNotice hook) { ln.connect_notice = hook; }

std::string module_code_name(int port) {
    char_code::Code code;
    std::string wrong;
    if (!line_code_setting(port, code, wrong)) {
        // As the user wrote it, as far as it is plain ASCII.
        std::string shown = wrong.substr(wrong.find('=') + 1);
        for (char& c : shown)
            if (c < ' ' || c > '~') c = '?';
        return shown;
    }
    return char_code::code_name(code);
}

std::string module_line_name(int port) { return port_setting(port); }

bool module_line_reconnects(int port) {
    const std::string setting = port_setting(port);
    const Kind kind = kind_of(setting);
    return shared_fd_of(setting) < 0 && (kind == Kind::telnet || kind == Kind::tcp || kind == Kind::exec);
}

bool module_marks_prompts() { return ln.fd >= 0 && ln.kind == Kind::telnet; }

int module_unheld_sent() { return ln.sent.unheld; }

std::string_view module_sent_as() { return ln.sent.as_sent; }

}  // namespace serial
