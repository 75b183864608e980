// The session on the line: the port's login script run each time the line
// comes up, the secrets it asks for in the input line, and the reconnecting
// after a hang-up, with the line's trouble on row 23 while it is down.
//
// The line tells it what happens through the chat hooks (opened, closed,
// dropped, a line received); the key wait and every other wait for keys
// give it its turns.
#pragma once

#include "chat/login_script.h"
#include "chat/secrets.h"
#include "foundation/text.h"

struct LineSession {
    LoginScript script;
    bool has_script = false;
    ScriptRun run;
    bool connected = false;     // the line was up at the last look
    bool ever_connected = false;
    bool reopening = false;     // the session itself closes and opens the line
    bool reconnect_try = false; // the open under way is a reconnect
    Field<SECRET_NAME_MAX> asking;  // the secret the input line asks for
    Field<160> login_note;      // why the script stopped, while the line is up
    bool drawn_wide = false;    // row 23 shows something beside the mark
};
extern LineSession line_session;

// At start-up, before the line is opened: the port's script and whether its
// line reconnects. A script that cannot be read is a notice.
void session_start();
// At the end, and before an abort: every secret is cleared.
void session_end();

// What the line tells (the chat hooks): the program closed it, it went down
// by itself with the reason the user was told, a received line completed.
void session_line_closed();
void session_line_dropped(TextView reason);
void session_line_received(TextView text);

// A turn of the key wait: the line looked after, a reconnect made when due,
// the script run (only while the input line itself waits), row 23 drawn.
void session_key_wait_turn(bool input_line_waits);
// A turn while something else holds the keys (a menu): the connection and
// its hang-up go on, nothing is sent and row 23 is left alone.
void session_tend();

// The line finished in the input line answers the script's question for a
// secret: it is kept (and the text cleared), not sent. False when nothing
// was asked.
bool session_take_secret(Text& text);
// The input line is masked: the script or the host asks for a secret.
bool session_asks_secret();
// The user sent a line of their own.
void session_user_line_sent();
// Esc: a connection being made is given up, a secret question or a count
// down stopped. False when there was none.
bool session_escape();
// Function 49: the line is opened again at once.
void session_reconnect_now();

void session_reset();
