// The program's hold on the terminal: taking it at the start (after the
// checks that it can run here), the start-up queries, giving it back at
// every end, lending it to a command, and showing the cell model on it.
#include "platform/terminal/session.h"

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/backend.h"
#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/posix/coarse_clock.h"
#include "platform/terminal/posix/console.h"
#include "platform/terminal/posix/input.h"
#include "platform/terminal/posix/mouse_input.h"
#include "platform/terminal/posix/render.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/process/posix/signals.h"
#include "platform/terminal/posix/terminal.h"
#include "platform/terminal/screen.h"

#include <poll.h>

namespace px {
namespace {

constexpr int PROBE_WAIT_MS = 300;
constexpr int FRAME_INTERVAL_MS = 30;
// Keyboard protocol flags pushed where the terminal has the protocol:
// 1 unambiguous codes, 2 press and release, 4 the shifted key, 8 every key
// as a code (so that Shift and Ctrl are seen on their own), 16 the text a
// key produces.
constexpr const char* KITTY_PUSH = "\x1b[>31u";
constexpr const char* KITTY_POP = "\x1b[<u";

struct Session {
    Screen screen = Screen::off;
    bool ever_started = false;
    bool kitty = false;
    bool too_small = false;
    bool resize_pending = false;
    bool console_key = false;
    bool atexit_set = false;
    int rows = 24, cols = 80;
    Width ambiguous = Width::unknown, box = Width::unknown;
    long long last_present = 0;  // coarse_ms() of the last frame
    bool key_read = false;       // since the last frame
};
Session ss;

RenderTarget target() {
    RenderTarget t;
    t.rows = ss.rows;
    t.cols = ss.cols;
    t.ambiguous = ss.ambiguous;
    t.box = ss.box;
    return t;
}

// Alternate screen, no automatic wrap, bracketed paste, focus reports.
std::string enter_sequence(bool push_keyboard) {
    std::string s = "\x1b[?1049h\x1b[?7l\x1b[?2004h\x1b[?1004h\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
    if (push_keyboard && ss.kitty) s += KITTY_PUSH;
    s += mouse_modes_on();
    s += keypad_mode_on();
    return s;
}

// Undoes the above; the keyboard protocol is popped before the alternate
// screen is left (each screen has its own stack).
std::string leave_sequence() {
    std::string s;
    if (ss.kitty) s += KITTY_POP;
    s += MOUSE_MODES_OFF;
    s += "\x1b[?1004l\x1b[?2004l";
    // A frame cut short ends its synchronized update; a terminal that was
    // never asked for one is not told to end it.
    if (synchronized_updates_wanted()) s += "\x1b[?2026l";
    s += "\x1b[0m\x1b[r\x1b[?7h\x1b[?1l\x1b>\x1b[?25h\x1b[?1049l";
    return s;
}

void arm_restore() {
    set_restore_string(leave_sequence());
    set_restore_armed(true);
}

void handle_resize();

// Takes the terminal: raw keys, the alternate screen, a full repaint at the
// size it has now (it may have changed while the terminal was away).
void hold(bool push_keyboard) {
    tty_raw();
    tty_write(enter_sequence(push_keyboard));
    ss.screen = Screen::held;
    arm_restore();
    handle_resize();
}

void give_back() {
    if (ss.screen == Screen::held) tty_write(leave_sequence());
    tty_cooked();
    set_restore_armed(false);
}

// The terminal's answers: the keyboard protocol, and the columns two
// characters of ambiguous width took (asked on rows 2 and 3, never row 1,
// whose report looks like Shift+F3).
void probe() {
    std::string q = "\x1b[?u\x1b[2;1H";
    cp932::append_utf8(q, 0x25CF);  // ●
    q += "\x1b[6n\x1b[3;1H";
    cp932::append_utf8(q, 0x2500);  // ─
    q += "\x1b[6n\x1b[c";
    tty_write(q);
    TermReplies& r = term_replies();
    long long until = dos::ticks_ms() + PROBE_WAIT_MS;
    while (!r.device_attrs && !tty_gone()) {
        long long left = until - dos::ticks_ms();
        if (left <= 0) break;
        struct pollfd pf {tty_in(), POLLIN, 0};
        if (poll(&pf, 1, (int)left) > 0) pump_terminal();
    }
    for (int i = 0; i < r.reports; ++i) {
        Width w = r.report_col[i] == 2 ? Width::narrow : r.report_col[i] == 3 ? Width::wide : Width::unknown;
        if (r.report_row[i] == 2) ss.ambiguous = w;
        if (r.report_row[i] == 3) ss.box = w;
    }
    const char* k = std::getenv("HARUMO_KITTY");
    if (r.kitty && !(k && std::strcmp(k, "0") == 0)) {
        ss.kitty = true;
        tty_write(KITTY_PUSH);
    }
    tty_write("\x1b[H\x1b[2J");
    arm_restore();
    render_reset(target());
}

std::string notice_text() {
    return "端末を 80桁×24行 以上に広げてください (いま " + std::to_string(ss.cols) + "桁×" +
           std::to_string(ss.rows) + "行)";
}

void handle_resize() {
    ss.resize_pending = false;
    int rows, cols;
    if (!tty_size(rows, cols)) return;
    ss.rows = rows;
    ss.cols = cols;
    ss.too_small = rows < MIN_ROWS || cols < MIN_COLS;
    if (ss.too_small) tty_write("\x1b[0m\x1b[r\x1b[H\x1b[2J" + notice_text() + "\x1b[?25l");
    render_reset(target());
}

bool model_changed() {
    const scr::Damage& d = scr::damage();
    if (d.move_count > 0 || d.moves_overflowed) return true;
    for (int r = 1; r <= scr::ROWS; ++r)
        if (d.row_dirty[r]) return true;
    return false;
}

void at_exit() { plat::release_screen(); }

}  // namespace

Screen screen() { return ss.screen; }

void maybe_present() {
    if (ss.screen != Screen::held) return;
    if (ss.key_read || coarse_ms() - ss.last_present >= FRAME_INTERVAL_MS) backend::present();
}

void note_key_read() { ss.key_read = true; }

void service_signals() {
    SignalFlags f = take_signals();
    if (f.hangup) {
        // A hang-up from outside leaves a terminal that is still there: it
        // gets its main screen back at the end. One that has really gone
        // says so now.
        struct pollfd pf {tty_in(), POLLIN, 0};
        if (poll(&pf, 1, 0) > 0 && (pf.revents & (POLLHUP | POLLERR | POLLNVAL))) mark_tty_gone();
    }
    if (f.resize) ss.resize_pending = true;
    if (f.suspend && ss.screen == Screen::held) {
        give_back();
        kill(getpid(), SIGSTOP);
        take_signals();  // the SIGCONT that woke us
        hold(true);
    } else if (f.resumed && ss.screen == Screen::held) {
        // Whoever stopped us may have put the terminal back to its modes.
        hold(false);
    }
}

void lend_terminal() {
    if (ss.screen != Screen::held && ss.screen != Screen::console) return;  // nothing held: nothing to lend
    backend::present();
    give_back();
    ss.screen = Screen::lent;
    flush_console();
}

void take_back_terminal() {
    if (ss.screen != Screen::lent) return;
    // An interactive shell makes itself the terminal's foreground group:
    // the terminal's keys belong to the program again.
    tcsetpgrp(tty_in(), getpgrp());
    tty_raw();
    set_restore_string("");
    set_restore_armed(true);
    ss.screen = Screen::console;
    ss.console_key = false;
    scr::clear_damage();
}

void note_console_key() { ss.console_key = true; }

void apply_mouse_modes() {
    if (ss.screen != Screen::held) return;
    std::string on = mouse_modes_on();
    tty_write(on.empty() ? std::string(MOUSE_MODES_OFF) : on);
}

}  // namespace px

namespace plat {

using namespace px;

void init(int argc, char** argv) { record_arguments(argc, argv); }

bool start(std::string* why) {
    if (ss.screen != Screen::off) return true;
    auto refuse = [why](const std::string& utf8) {
        if (why) *why = cp932::from_utf8(utf8);
        return false;
    };
    if (std::string none; !choose_terminal(&none)) return refuse(none);
    if (!isatty(tty_in()) || !isatty(tty_out())) {
        refuse_terminal();  // the reason is not to be lost in a file or a pipe
        return refuse("ハルモ: 端末の中で起動してください (標準入力と標準出力が端末ではありません)。");
    }
    int rows = 24, cols = 80;
    if (!tty_size(rows, cols)) rows = 24, cols = 80;  // a terminal that does not say: assume the minimum
    if (rows < MIN_ROWS || cols < MIN_COLS)
        return refuse("ハルモ: 端末が小さすぎます (" + std::to_string(cols) + "桁×" + std::to_string(rows) +
                      "行)。80桁×24行以上の端末で起動してください。");
    if (!tty_raw()) return refuse("ハルモ: 端末の設定ができません。");
    install_signals();
    ss.rows = rows;
    ss.cols = cols;
    ss.ever_started = true;
    hold(true);
    probe();
    if (!ss.atexit_set) {
        ss.atexit_set = true;
        std::atexit(at_exit);
    }
    return true;
}

void release_screen() {
    if (ss.screen == Screen::held || ss.screen == Screen::console) {
        give_back();
        ss.screen = Screen::off;
    }
    flush_console();
}

bool stop_requested() { return signal_stop_seen(); }
bool break_seen() { return signal_break_seen(); }

}  // namespace plat

namespace backend {

using namespace px;

void present() {
    if (ss.screen == Screen::console) {
        if (!model_changed() && !ss.console_key) return;
        hold(true);  // the command's console text gives way to the cell model
    }
    if (ss.screen != Screen::held) return;
    service_signals();
    if (ss.screen != Screen::held) return;
    ss.last_present = coarse_ms();
    ss.key_read = false;
    if (tty_gone()) {
        scr::clear_damage();
        return;
    }
    if (ss.resize_pending) handle_resize();
    if (ss.too_small) return;
    std::string out;
    render_frame(out);
    if (!out.empty()) tty_write(out);
}

void ring_bell() {
    if (ss.screen == Screen::held || ss.screen == Screen::console) tty_write("\a");
    else if (ss.ever_started && ss.screen == Screen::off && !tty_gone()) {
        ssize_t w = ::write(tty_out(), "\a", 1);
        (void)w;
    }
}

}  // namespace backend
