// Reconnecting by itself: the back-off, its count down and the rules that
// hold it.
#include "chat/reconnect.h"

#include <string>

#include "foundation/sjis_literal.h"
#include "platform/dos.h"

// Decides when a line that went down is opened again. The caller reports connects, sent lines,
// login results and hang-ups, with times from one clock; note_hang_up turns them into a phase and
// count_down sets when the next try is due. reconnect_due moves counting to trying, and
// note_connected or another note_hang_up then tells how the try went.
ReconnectState reconnect_state;

namespace {

ReconnectState& rs() { return reconnect_state; }

// The wait before the try of this number (from 1).
long long delay_ms(int try_number) {
    long long s = RECONNECT_FIRST_SECONDS;
    // Doubling stops at the cap, so a large try number cannot overflow s. Try 4 waits 8 s; try 7
    // reaches 64 and is cut to 60.
    for (int i = 1; i < try_number && s < RECONNECT_LONGEST_SECONDS; ++i) s *= 2;
    if (s > RECONNECT_LONGEST_SECONDS) s = RECONNECT_LONGEST_SECONDS;
    return s * 1000;
}

void count_down(long long now_ms) {
    if (rs().tries >= RECONNECT_TRIES) {
        rs().phase = ReconnectPhase::given_up;
        return;
    }
    rs().phase = ReconnectPhase::counting;
    // tries counts the tries already begun: after two of them the third is due in 4 s.
    rs().due_ms = now_ms + delay_ms(rs().tries + 1);
}

Text number(long long n) { return std::to_string(n); }

}  // namespace

void reconnect_reset() { rs() = ReconnectState{}; }

void reconnect_configure(bool line_kind_reconnects, bool turned_on) {
    rs().can_reconnect = line_kind_reconnects && turned_on;
}

bool reconnect_setting(int port) {
    return dos::getenv("HARUMO_RECONNECT" + std::to_string(port)) != "0";
}

// tries stays as it is, so a connection that soon drops does not start the back-off again at 1 s.
void note_connected(long long now_ms) {
    rs().phase = ReconnectPhase::off;
    rs().connected_ms = now_ms;
    rs().last_sent_ms = -1;
    rs().login_failed = false;
    rs().reason.clear();
}

void note_user_line_sent(long long now_ms) { rs().last_sent_ms = now_ms; }

void note_login_done() { rs().tries = 0; }

void note_login_failed(TextView reason) {
    rs().login_failed = true;
    rs().reason.set(leading_bytes(reason, rs().reason.capacity));
}

void note_hang_up(long long now_ms, HangUpCause cause, TextView reason) {
    const bool login_failed = rs().login_failed;
    rs().login_failed = false;
    if (!login_failed) rs().reason.set(leading_bytes(reason, rs().reason.capacity));
    // A failed try also comes here, with connected_ms still -1, so it counts neither as steady nor
    // as a logout and the waits go on growing.
    const bool was_up = rs().connected_ms >= 0;
    if (was_up && now_ms - rs().connected_ms >= (long long)RECONNECT_STEADY_SECONDS * 1000) rs().tries = 0;
    // A line sent at 10000 ms and a hang-up at 14000 make a logout; a hang-up at 15001 does not.
    const bool logout = was_up && rs().last_sent_ms >= 0 &&
                        now_ms - rs().last_sent_ms <= (long long)RECONNECT_QUIT_SECONDS * 1000;
    rs().connected_ms = -1;
    rs().last_sent_ms = -1;
    if (!rs().can_reconnect || cause == HangUpCause::asked) {
        rs().phase = ReconnectPhase::off;
        return;
    }
    if (login_failed || logout) {
        rs().phase = ReconnectPhase::held;
        return;
    }
    count_down(now_ms);
}

// True once for each count down, as the phase leaves counting; the caller must then start the try.
bool reconnect_due(long long now_ms) {
    if (rs().phase != ReconnectPhase::counting || now_ms < rs().due_ms) return false;
    rs().phase = ReconnectPhase::trying;
    ++rs().tries;
    return true;
}

bool reconnect_escape() {
    if (rs().phase != ReconnectPhase::counting) return false;
    rs().phase = ReconnectPhase::stopped;
    return true;
}

void reconnect_now(long long now_ms) {
    rs().tries = 0;
    rs().phase = ReconnectPhase::counting;
    rs().due_ms = now_ms;
}

int reconnect_seconds_left(long long now_ms) {
    if (rs().phase != ReconnectPhase::counting || now_ms >= rs().due_ms) return 0;
    // 3001 ms left show as 4 s, the last millisecond as 1.
    return (int)((rs().due_ms - now_ms + 999) / 1000);
}

Text reconnect_status(long long now_ms) {
    const ReconnectState& r = rs();
    if (r.connected_ms >= 0 && r.phase == ReconnectPhase::off) return "";
    Text t = Text("回線断"_sj);
    if (!r.reason.empty()) t += Text(": "_sj) + r.reason.str();
    // reconnect_due has already counted the try when the phase is trying, so that case prints
    // tries itself; both show 3/10 for the third try.
    const Text of = number(r.tries + 1) + "/" + number(RECONNECT_TRIES);
    switch (r.phase) {
    case ReconnectPhase::off: break;
    case ReconnectPhase::counting:
        t += Text("　再接続 "_sj) + of + Text(" まで "_sj) + number(reconnect_seconds_left(now_ms)) +
             Text(" 秒 (Esc で中止)"_sj);
        break;
    case ReconnectPhase::trying:
        t += Text("　再接続中 "_sj) + number(r.tries) + "/" + number(RECONNECT_TRIES);
        break;
    case ReconnectPhase::stopped: t += Text("　再接続を中止しました"_sj); break;
    case ReconnectPhase::given_up:
        t += Text("　"_sj) + number(RECONNECT_TRIES) + Text(" 回続けて失敗したので再接続しません"_sj);
        break;
    case ReconnectPhase::held: t += Text("　再接続しません"_sj); break;
    }
    return t;
}
