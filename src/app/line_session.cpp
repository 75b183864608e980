#include "app/line_session.h"

#include <string>

#include "chat/line.h"
#include "chat/reconnect.h"
#include "chat/received.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/line/serial.h"
#include "platform/process/secret_memory.h"
#include "platform/terminal/screen.h"
#include "platform/text/cp932.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/layout.h"
#include "screen/pointer.h"

LineSession line_session;

namespace {

LineSession& ls() { return line_session; }

constexpr int STATUS_ROW = 23;
// The mark "回線断" (or "接続中") stands in columns 1 to 6; what the
// session says goes beside it, up to the last column the rows keep free.
constexpr int BESIDE_MARK_COL = 7;
constexpr int STATUS_LAST_COL = 79;

long long now() { return dos::ticks_ms(); }

// The program's own line is still being connected.
bool connecting() { return line.line_open && !line.line_shared && serial::connecting(); }

int port() {
    const int p = environment_record.port;
    return p >= 0 && p <= serial::PORT_MAX ? p : 0;
}

// Why the line went down, as short as row 23 wants it: what follows the
// last ": " of the notice ("telnet:HOST:PORT に接続できません: 接続を
// 拒否されました" gives the last part).
TextView short_reason(TextView notice) {
    const size_t at = notice.rfind(": ");
    return at == TextView::npos ? notice : notice.substr(at + 2);
}

// A notice on the screen that also stays in the scroll-back (never in the
// day log, whose format has no place for it: its time marks show the gap).
void tell(TextView text) {
    message_box(text);
    store_line(ATTR_CYAN, text);
}

void stop_asking() {
    if (ls().asking.empty()) return;
    ls().asking.clear();
    set_input_prompt("");
}

// The session on the line has ended: the script with it.
void session_over() {
    ls().connected = false;
    ls().run = ScriptRun{};
    ls().login_note.clear();
    stop_asking();
}

void connected();

}  // namespace

void session_line_closed() {
    if (ls().reopening) return;
    const bool was_there = ls().connected || connecting();
    session_over();
    if (was_there) note_hang_up(now(), HangUpCause::asked, "");
}

void session_line_dropped(TextView reason) {
    const bool try_failed = ls().reconnect_try;
    ls().reconnect_try = false;
    session_over();
    // A line that never came up in this run did not drop: the user finds
    // out why and opens it (function 49, the settings' speed) when it can
    // be had.
    const bool dropped = ls().ever_connected || try_failed;
    note_hang_up(now(), dropped ? HangUpCause::dropped : HangUpCause::asked, short_reason(reason));
    if (dropped) store_line(ATTR_CYAN, Text("回線断: "_sj) + Text(short_reason(reason)));
}

void session_line_received(TextView text) {
    // The first lines of a connection may come in the same look at the
    // line that found it made: the script is there for them.
    if (!ls().connected && line_usable()) connected();
    if (script_running(ls().run)) script_received(ls().run, ls().script, text, true);
}

namespace {

// The line has come up: the script starts at once.
void connected() {
    const bool was_try = ls().reconnect_try;
    ls().reconnect_try = false;
    ls().connected = true;
    ls().ever_connected = true;
    ls().login_note.clear();
    note_connected(now());
    if (was_try) tell("再接続しました"_sj);
    if (ls().has_script) start_login_script(ls().run, ls().script, now());
}

void reopen_line() {
    ls().reopening = true;
    close_line();
    ls().reopening = false;
    ls().reconnect_try = true;
    ls().connected = false;
    store_line(ATTR_CYAN, "再接続します"_sj);
    open_line();
}

// The secret the script needs: from its command, or asked in the input
// line. False while the user is asked.
bool have_secret(TextView name) {
    const SecretFetchResult got = fetch_secret(name);
    switch (got.kind) {
    case SecretFetch::taken: return true;
    case SecretFetch::failed:
        // Told as the script's end, which it is.
        script_give_up(ls().run, got.notice);
        return true;
    case SecretFetch::no_command: break;
    }
    if (ls().asking.view() != name) {
        if (!ls().asking.set(name)) {
            script_give_up(ls().run, "パスワードの名前が長すぎます"_sj);
            return true;
        }
        set_input_prompt(secret_prompt_text(name));
    }
    return false;
}

void script_ended(const ScriptAction& a) {
    stop_asking();
    if (a.kind == ScriptActionKind::done) {
        note_login_done();
        return;
    }
    const Text why(a.text);
    tell(why);
    note_login_failed(why);
    if (!ls().login_note.set(why)) ls().login_note.clear();
}

void run_script() {
    LineSession& s = ls();
    if (s.run.phase == ScriptPhase::idle) return;
    // The host's prompt counts for a wait as soon as it is there.
    if (script_running(s.run) && line_half_in() && s.run.partial.view() != rx_line.view())
        script_received(s.run, s.script, rx_line.view(), false);
    for (int steps = 0; steps < SCRIPT_STEPS + 2; ++steps) {
        const ScriptAction a = next_script_action(s.run, s.script, now());
        switch (a.kind) {
        case ScriptActionKind::none: return;
        case ScriptActionKind::send_line: send_line(a.text); break;
        case ScriptActionKind::send_secret:
            send_line(a.text, true);
            clear_secret_line();
            break;
        case ScriptActionKind::need_secret:
            if (!have_secret(a.text)) return;
            break;
        case ScriptActionKind::done:
        case ScriptActionKind::failed:
        case ScriptActionKind::refused: script_ended(a); return;
        }
        if (!line_usable()) return;
    }
}

// What row 23 says beside the mark: while the line is down, the reason and
// the reconnecting; while it is up, why the login script stopped.
Text status_text() {
    if (line_usable()) return ls().login_note.empty() ? Text() : Text("　"_sj) + ls().login_note.str();
    if (connecting()) return {};
    const Text t = reconnect_status(now());
    const Text mark("回線断"_sj);
    return t.compare(0, mark.size(), mark) == 0 ? t.substr(mark.size()) : t;
}

// Drawn each turn: the input line's redrawing clears the row beside the
// mark, and what a menu or a box covered comes back as it was before.
void draw_status() {
    const Text t = status_text();
    const bool room = input_on_one_row();
    const bool wide = room && !t.empty();
    pointer_hide();
    const int row = scr::cursor_row(), col = scr::cursor_col();
    const uint8_t attr = scr::attr();
    if (connecting()) connecting_mark();
    else no_line_mark(!line_usable());
    if (wide || (room && ls().drawn_wide)) {
        default_attribute();
        scr::set_cursor(STATUS_ROW, BESIDE_MARK_COL);
        scr::clear_to_eol();
        if (wide) {
            scr::set_cursor(STATUS_ROW, BESIDE_MARK_COL);
            scr::print(leading_bytes(t, STATUS_LAST_COL - BESIDE_MARK_COL + 1));
        }
    }
    scr::set_attr(attr);
    scr::set_cursor(row, col);
    ls().drawn_wide = wide;
}

}  // namespace

void session_start() {
    session_reset();
    const int p = port();
    reconnect_configure(serial::module_line_reconnects(p), reconnect_setting(p));
    const Text setting = dos::getenv("HARUMO_LOGIN" + std::to_string(p));
    if (setting.empty()) return;
    // A host path names the file where the drives hold it; any other is a
    // path of the current drive.
    const Text path = first_char(setting) == '/' ? Text(drives::to_dos(cp932::to_utf8(setting))) : setting;
    ScriptError error;
    if (!load_login_script(path.empty() ? TextView(setting) : TextView(path), ls().script, error)) {
        message_box(error.message);
        return;
    }
    ls().has_script = ls().script.count > 0;
}

void session_end() {
    stop_asking();
    ls().run = ScriptRun{};
    secrets_reset();
}

void session_tend() {
    tend_line();
    if (!ls().connected && line_usable()) connected();
    if (reconnect_due(now())) reopen_line();
}

void session_key_wait_turn(bool input_line_waits) {
    session_tend();
    if (!input_line_waits) return;
    run_script();
    draw_status();
}

bool session_take_secret(Text& text) {
    if (ls().asking.empty()) return false;
    // An empty line is no answer: the question stands.
    if (text.empty()) return true;
    if (!store_secret(ls().asking, text)) script_give_up(ls().run, "パスワードを覚えられません"_sj);
    plat::clear_secret(text.data(), text.size());
    text.clear();
    stop_asking();
    return true;
}

bool session_asks_secret() { return !ls().asking.empty() || host_asks_secret(); }

void session_user_line_sent() { note_user_line_sent(now()); }

bool session_escape() {
    if (!ls().asking.empty()) {
        script_give_up(ls().run, "パスワードの入力を中止しました"_sj);
        stop_asking();
        return true;
    }
    const bool gave_up = cancel_connecting();
    return reconnect_escape() || gave_up;
}

void session_reconnect_now() {
    reconnect_now(now());
    if (reconnect_due(now())) reopen_line();
}

void session_reset() { ls() = LineSession{}; }
