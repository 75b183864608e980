// The keyboard service on a terminal: the decoded keys in a queue, turned
// into the program's codes, the shift state, and the wait for input.
#include "platform/terminal/keyboard.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/backend.h"
#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/posix/coarse_clock.h"
#include "platform/terminal/posix/input.h"
#include "platform/terminal/posix/key_decoder.h"
#include "platform/line/posix/line.h"
#include "platform/terminal/posix/mouse_input.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/process/posix/clock.h"
#include "platform/process/posix/signals.h"
#include "platform/terminal/posix/terminal.h"

namespace px {
namespace {

constexpr int QUEUE_SIZE = 4096;
// How long Ctrl of a key just read still counts as held: the function the
// key runs asks for it right after reading it (Ctrl+cursor). Shift is not
// kept: it is taken while the key waits, and a loop that goes on while
// Shift is held must end with the key.
constexpr int READ_MODS_MS = 50;
constexpr int IDLE_CHECKS_BEFORE_NAP = 50;
constexpr int NAP_MS = 2;
// The longest wait while the line floods: the terminal is looked at after
// it.
constexpr long long STREAM_WAIT_MS = 1;

struct QueuedKey {
    uint16_t code;
    uint8_t mods;
};

struct Keyboard {
    KeyDecoder dec;
    QueuedKey q[QUEUE_SIZE];
    int head = 0, count = 0;
    bool has_pending = false;
    uint16_t pending = 0;
    bool programmed = false;
    // modifier keys seen pressed and not yet released (kitty protocol)
    bool lshift = false, rshift = false, lctrl = false, rctrl = false;
    uint8_t read_mods = 0;
    long long read_mods_until = 0;
    // A key has been read and the program is still acting on it: the shift
    // state is that key's, not the next one's in the queue.
    bool acting_on_key = false;
    uint8_t last_mods = 0;  // the modifiers of the key read last
    TermReplies replies;
    int dropped = 0;
    int idle_checks = 0;
    bool stop_reported = false;
    long long nothing_at = -1;  // the millisecond the terminal last had nothing
};
Keyboard kb;

// Typed characters whose Unicode form is not the one the CP932 tables use.
struct Fallback {
    uint32_t cp;
    uint16_t code;
};
constexpr Fallback FALLBACKS[] = {
    {0x00A5, 0x5C},   {0x203E, 0x7E},   {0x301C, 0x8160}, {0x2016, 0x8161}, {0x2212, 0x817C},
    {0x00A2, 0x8191}, {0x00A3, 0x8192}, {0x00AC, 0x81CA}, {0x2014, 0x815C}, {0x00A6, 0xFA55},
};

uint16_t text_code(uint32_t cp) {
    if (cp < 0x80) return (uint16_t)cp;
    uint16_t code = cp932::from_unicode(cp);
    if (code != 0) return code;
    for (const Fallback& f : FALLBACKS)
        if (f.cp == cp) return f.code;
    return 0;
}

// The program's code for a decoded key; 0 drops it.
uint16_t key_code(const InputEvent& e) {
    switch (e.key) {
    case Key::text: {
        if (e.cp == 0) return 0;
        uint16_t code = text_code(e.cp);
        if (code == 0) {
            ++kb.dropped;
            backend::ring_bell();
        }
        return code;
    }
    case Key::enter: return 0x0D;
    case Key::tab: return 0x09;
    case Key::backspace: return 0x08;
    case Key::escape: return 0x1B;
    default: break;
    }
    if (!kb.programmed) return 0;
    const bool mod = (e.mods & (kbd::SHIFT | kbd::CTRL)) != 0;
    if (is_fkey(e.key)) return (uint16_t)(0x8840 + fkey_number(e.key));
    switch (e.key) {
    case Key::up: return kbd::KEY_UP;
    case Key::down: return kbd::KEY_DOWN;
    case Key::left: return kbd::KEY_LEFT;
    case Key::right: return kbd::KEY_RIGHT;
    case Key::page_up: return kbd::KEY_ROLLUP;
    case Key::page_down: return kbd::KEY_ROLLDOWN;
    case Key::home: return mod ? kbd::KEY_CLS : kbd::KEY_HOME;
    case Key::end: return mod ? kbd::KEY_DUP : kbd::KEY_EL;
    case Key::ins: return kbd::KEY_INS;
    case Key::del: return kbd::KEY_DEL;
    default: return 0;
    }
}

void set_modifier(int kitty_code, bool down) {
    switch (kitty_code) {
    case 57441: kb.lshift = down; break;
    case 57447: kb.rshift = down; break;
    case 57442: kb.lctrl = down; break;
    case 57448: kb.rctrl = down; break;
    default: break;
    }
}

uint8_t held_mods() {
    uint8_t m = 0;
    if (kb.lshift || kb.rshift) m |= kbd::SHIFT;
    if (kb.lctrl || kb.rctrl) m |= kbd::CTRL;
    return m;
}

void push(uint16_t code, uint8_t mods) {
    if (kb.count >= QUEUE_SIZE) return;  // the reader leaves room; never reached
    kb.q[(kb.head + kb.count) % QUEUE_SIZE] = QueuedKey{code, mods};
    ++kb.count;
}

struct Sink : EventSink {
    long long now = 0;
    void event(const InputEvent& e) override {
        switch (e.ev) {
        case Ev::key:
        case Ev::key_release:
            if (e.key == Key::modifier) {
                set_modifier(e.a, e.ev == Ev::key);
                return;
            }
            if (e.ev == Ev::key_release) return;
            if (e.key != Key::text) {
                // Every key the protocol reports carries the modifiers held:
                // a release that went missing is corrected here.
                if (!(e.mods & kbd::SHIFT)) kb.lshift = kb.rshift = false;
                if (!(e.mods & kbd::CTRL)) kb.lctrl = kb.rctrl = false;
            }
            if (uint16_t code = key_code(e)) {
                if (code == 0x03) note_break();
                push(code, e.mods);
            }
            return;
        case Ev::cursor_report:
            if (kb.replies.reports < 4) {
                kb.replies.report_row[kb.replies.reports] = e.a;
                kb.replies.report_col[kb.replies.reports] = e.b;
                ++kb.replies.reports;
            }
            return;
        case Ev::kitty_flags: kb.replies.kitty = true; return;
        case Ev::device_attrs: kb.replies.device_attrs = true; return;
        case Ev::focus_out: kb.lshift = kb.rshift = kb.lctrl = kb.rctrl = false; return;
        case Ev::focus_in: return;
        case Ev::mouse: mouse_report(e.a, e.b, e.c, e.press, now); return;
        }
    }
};

bool key_ready() { return kb.has_pending || kb.count > 0; }

// The Linux console's application keypad sends for * / - what the other
// terminals send for F3, F2 and F4 (ESC O R, Q, S).
bool keypad_mode_clashes() {
    const char* term = std::getenv("TERM");
    return term && std::strcmp(term, "linux") == 0;
}

// For the checks a busy loop makes on every pass: once the terminal had
// nothing, it is asked again only in the next millisecond.
void pump_terminal_soon() {
    if (kb.nothing_at >= 0 && coarse_ms() == kb.nothing_at) return;
    pump_terminal();
}

}  // namespace

void feed_input(std::string_view bytes, long long now_ms) {
    Sink sink;
    sink.now = now_ms;
    kb.dec.feed(bytes, now_ms, sink);
}

void input_tick(long long now_ms) {
    Sink sink;
    sink.now = now_ms;
    kb.dec.tick(now_ms, sink);
}

long long input_deadline() { return kb.dec.deadline(); }

void input_reset() {
    bool programmed = kb.programmed;
    kb = Keyboard{};
    kb.programmed = programmed;
}

const char* keypad_mode_on() { return kb.programmed && !keypad_mode_clashes() ? "\x1b=" : ""; }

TermReplies& term_replies() { return kb.replies; }
int dropped_characters() { return kb.dropped; }

bool terminal_readable() {
    Screen s = screen();
    return (s == Screen::held || s == Screen::console) && !tty_gone();
}

void pump_terminal() {
    if (!terminal_readable()) return;
    for (int round = 0; round < 8; ++round) {
        // Each byte gives at most one key: read no more than the queue holds.
        int room = QUEUE_SIZE - kb.count;
        if (room < 16) return;
        // A terminal that says it holds nothing is taken at its word: a
        // pty's poll that finds nothing first waits for the kernel's worker
        // (costly while the line floods); one that cannot say is polled.
        int avail = 0;
        bool readable;
        if (ioctl(tty_in(), FIONREAD, &avail) == 0) {
            readable = avail > 0;
        } else {
            struct pollfd pf {tty_in(), POLLIN, 0};
            readable = poll(&pf, 1, 0) > 0 && (pf.revents & (POLLIN | POLLHUP | POLLERR));
        }
        if (!readable) {
            kb.nothing_at = coarse_ms();
            input_tick(dos::ticks_ms());
            return;
        }
        char buf[4096];
        size_t want = (size_t)room < sizeof buf ? (size_t)room : sizeof buf;
        ssize_t n = ::read(tty_in(), buf, want);
        if (n > 0) {
            feed_input(std::string_view(buf, (size_t)n), dos::ticks_ms());
            note_activity();
            if ((size_t)n < want) return;
            continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        // End of file or an error: the terminal has gone.
        mark_tty_gone();
        note_stop_request();
        return;
    }
}

void note_activity() { kb.idle_checks = 0; }

void idle_check() {
    if (++kb.idle_checks < IDLE_CHECKS_BEFORE_NAP) return;
    struct pollfd pf[3];
    int n = 0, line_i = -1;
    if (terminal_readable()) pf[n++] = pollfd{tty_in(), POLLIN, 0};
    if (int fd = line_watch_fd(); fd >= 0) {
        line_i = n;
        pf[n++] = pollfd{fd, POLLIN, 0};
    }
    if (signal_wake_fd() >= 0) pf[n++] = pollfd{signal_wake_fd(), POLLIN, 0};
    // What woke the nap from the line is taken in, so that the next nap
    // waits again.
    if (poll(pf, (nfds_t)n, NAP_MS) > 0 && line_i >= 0 && pf[line_i].revents) line_ready(pf[line_i].revents);
}

}  // namespace px

namespace kbd {

using namespace px;

bool key_waiting() {
    kb.acting_on_key = false;  // a look for the next key: done with the last
    maybe_present();
    if (!key_ready()) pump_terminal_soon();
    if (key_ready()) {
        note_activity();
        return true;
    }
    idle_check();
    return false;
}

uint16_t read_key() {
    if (!key_ready()) pump_terminal();
    if (kb.has_pending) {
        kb.has_pending = false;
        kb.read_mods = 0;
        kb.acting_on_key = true;
        kb.last_mods = 0;
        note_key_read();
        if (screen() == Screen::console) note_console_key();
        return kb.pending;
    }
    if (kb.count == 0) return 0;
    QueuedKey k = kb.q[kb.head];
    kb.head = (kb.head + 1) % QUEUE_SIZE;
    --kb.count;
    note_key_read();
    kb.read_mods = k.mods & kbd::CTRL;
    kb.read_mods_until = dos::ticks_ms() + READ_MODS_MS;
    kb.acting_on_key = true;
    kb.last_mods = k.mods & (kbd::SHIFT | kbd::CTRL);
    if (screen() == Screen::console) note_console_key();
    return k.code;
}

uint8_t shift_state() {
    pump_terminal_soon();
    uint8_t m = held_mods();
    if (kb.has_pending) return m;
    // Keys typed in one burst act as when typed one by one: while the
    // program acts on a key, the keys behind it in the queue do not count.
    if (kb.count > 0 && !kb.acting_on_key) return (uint8_t)(m | kb.q[kb.head].mods);
    if (kb.read_mods && (kb.acting_on_key || dos::ticks_ms() < kb.read_mods_until)) m |= kb.read_mods;
    return m;
}

uint8_t last_key_modifiers() { return kb.last_mods; }

int unheld_typed() { return kb.dropped; }

void push_pending_key(uint16_t code) {
    kb.pending = code;
    kb.has_pending = true;
}

void wait_input(int ms, bool watch_line) {
    kb.acting_on_key = false;
    // What is waited for is on the screen before the wait blocks; while
    // the line floods, the frames keep their pace.
    bool presented = !(watch_line && line_streaming());
    if (presented) backend::present();
    else maybe_present();
    note_activity();
    long long start = dos::ticks_ms();
    long long until;
    if (ms < 0) {
        // Just past the next second of the time of day.
        until = start + px::ms_to_next_second() + 1;
    } else {
        until = start + ms;
    }
    // The modifiers of the key just read fall away soon: come back then so
    // that the shift state is looked at again.
    if (kb.read_mods && kb.read_mods_until > start && kb.read_mods_until < until) until = kb.read_mods_until;
    // The pointer is answered as a key is: a report that moved it or a
    // button ends the wait, and so does the time a held button repeats.
    if (long long hold = mouse_hold_due(); hold > start && hold < until) until = hold;
    for (;;) {
        pump_terminal();
        if (key_ready() || mouse_news()) return;
        if (watch_line && line_has_input()) return;
        if (signal_stop_seen() && !kb.stop_reported) {
            // Once: the caller looks at the request; later waits wait.
            kb.stop_reported = true;
            return;
        }
        long long now = dos::ticks_ms();
        if (now >= until) return;
        long long timeout = until - now;
        long long dl = input_deadline();
        if (dl >= 0) timeout = dl > now ? (dl - now < timeout ? dl - now : timeout) : 0;
        // While the line floods, the wait is on the line and the signals
        // in short steps, for as long as the flood is taken to last: the
        // frame is drawn when it has stopped.
        const bool streaming = watch_line && line_streaming();
        if (streaming && timeout > STREAM_WAIT_MS) timeout = STREAM_WAIT_MS;
        if (!streaming && !presented) {
            backend::present();
            presented = true;
        }
        struct pollfd pf[3];
        int n = 0, tty_i = -1, line_i = -1, sig_i = -1;
        // The terminal is left out while the line floods: a poll on it
        // too would first wait for its bytes in transit; the next pass,
        // at most STREAM_WAIT_MS later, reads it.
        if (!streaming && terminal_readable() && kb.count < QUEUE_SIZE - 16) {
            tty_i = n;
            pf[n++] = pollfd{tty_in(), POLLIN, 0};
        }
        if (watch_line) {
            if (int fd = line_watch_fd(); fd >= 0) {
                line_i = n;
                pf[n++] = pollfd{fd, POLLIN, 0};
            }
        }
        if (signal_wake_fd() >= 0) {
            sig_i = n;
            pf[n++] = pollfd{signal_wake_fd(), POLLIN, 0};
        }
        int r = poll(pf, (nfds_t)n, (int)timeout);
        if (r < 0 && errno != EINTR) return;
        if (r <= 0) continue;
        if (sig_i >= 0 && pf[sig_i].revents) {
            service_signals();
            backend::present();
        }
        if (line_i >= 0 && pf[line_i].revents) {
            if (line_ready(pf[line_i].revents) && line_has_input()) return;
            if (line_watch_fd() < 0) return;  // the line hung up: the caller shows it at once
        }
        if (tty_i >= 0 && (pf[tty_i].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pf[tty_i].revents & POLLIN)) {
            mark_tty_gone();
            note_stop_request();
            return;
        }
    }
}

void program_keys_service() {
    kb.programmed = true;
    Screen s = screen();
    if ((s == Screen::held || s == Screen::console) && !tty_gone()) tty_write(keypad_mode_on());
}

void restore_keys_service() {
    if (!kb.programmed) return;
    kb.programmed = false;
    if (screen() == Screen::held && !tty_gone()) tty_write("\x1b[?1l\x1b>");
}

bool keys_are_programmed() { return kb.programmed; }

}  // namespace kbd
