// Reconnecting by itself: after a hang-up the user did not ask for, a
// network or command line is opened again after 1 s, then 2, 4, 8, 16, 32
// and 60 s between tries, at most RECONNECT_TRIES tries in a row. It does not
// reconnect when the host closed within RECONNECT_QUIT_SECONDS of a line the
// user sent (a logout), after a login script failed or the host refused the
// password (a loop of failed logins locks accounts), or when the port's
// HARUMO_RECONNECT<n> is 0. Esc stops the count down; reconnect_now starts a
// try at once, whatever came before, and counts the tries afresh.
//
// The count of tries in a row starts again when a login script ends well, or
// when a connection has lasted RECONNECT_STEADY_SECONDS.
//
// A plain module on the clock: the caller says what happened, with the
// time, and asks whether a try is due; it shows reconnect_status on row 23.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int RECONNECT_TRIES = 10;
constexpr int RECONNECT_FIRST_SECONDS = 1;
constexpr int RECONNECT_LONGEST_SECONDS = 60;
constexpr int RECONNECT_QUIT_SECONDS = 5;
constexpr int RECONNECT_STEADY_SECONDS = 60;

enum class ReconnectPhase : uint8_t {
    off,       // the line is up, or it does not reconnect
    counting,  // a try is due at due_ms
    trying,    // a try is under way
    stopped,   // the user stopped the count down (Esc)
    given_up,  // RECONNECT_TRIES tries in a row failed
    held,      // a rule forbids it (logout, login failed, refused)
};

enum class HangUpCause : uint8_t {
    dropped,  // the line dropped, the host closed, or a try failed
    asked,    // the user closed it (settings, exit)
};

struct ReconnectState {
    bool can_reconnect = false;  // a network or command line, and not turned off
    ReconnectPhase phase = ReconnectPhase::off;
    int tries = 0;               // tries in a row so far
    long long due_ms = 0;
    long long connected_ms = -1; // when the line came up
    long long last_sent_ms = -1; // when the user last sent a line
    bool login_failed = false;   // this session's login script failed or was refused
    Field<120> reason;           // the last reason the line went down
};
extern ReconnectState reconnect_state;

void reconnect_reset();
// The port's line: whether its kind reconnects (network, command) and the
// setting HARUMO_RECONNECT<n> ("0" turns it off).
void reconnect_configure(bool line_kind_reconnects, bool turned_on);
// HARUMO_RECONNECT<n> read for port: off only when "0".
bool reconnect_setting(int port);

void note_connected(long long now_ms);
void note_user_line_sent(long long now_ms);
// The line went down (or a try failed) for this cause and reason.
void note_hang_up(long long now_ms, HangUpCause cause, TextView reason);
// The login script ended well: the tries in a row count afresh.
void note_login_done();
// The login script stopped at a step, or the host refused the password: the
// user goes on by hand, and when this session's line goes down it is not
// opened again by itself (the reason stays the one given here).
void note_login_failed(TextView reason);

// A try is due now: the phase becomes trying and the try is counted.
bool reconnect_due(long long now_ms);
// Esc: only a count down stops.
bool reconnect_escape();
// The user asked for a reconnect (also after giving up or a held rule).
void reconnect_now(long long now_ms);

// Seconds left of the count down (rounded up), 0 when none.
int reconnect_seconds_left(long long now_ms);
// Row 23 while the line is down: "回線断: REASON", and the count down
// ("再接続 3/10 まで 4 秒 (Esc で中止)"), the try, or why it does not
// reconnect. Empty while the line is up.
Text reconnect_status(long long now_ms);
