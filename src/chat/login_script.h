// Login scripts: a port's HARUMO_LOGIN<n> names a file of plain steps, one a
// line, that log in after the line has opened. ";" starts a comment (outside
// quotes); texts are in double quotes ("\"" and "\\" inside them).
//
//   wait "TEXT" [SECONDS]  wait until the host sends TEXT, in a line or in
//                          the unfinished line (a prompt): 1 to 600 seconds,
//                          30 when not given
//   send "TEXT"            send TEXT as a line; "{name}" in it stands for the
//                          secret name ("{{" for a "{"), and a line with one
//                          goes to the line alone, like a typed password
//   secret NAME            the secret NAME is needed from here on: asked for
//                          once in the masked input line, or taken from the
//                          command HARUMO_SECRET_<NAME>; a "{NAME}" needs
//                          this line before it
//   pause SECONDS          wait 1 to 60 seconds
//   refused "TEXT"         TEXT from the host after a secret was sent means
//                          that the host refused it
//
// The host refused a secret when, after a line with a secret was sent and
// until the script's end, a text of a "refused" line arrives, or the host's
// unfinished line (its prompt) ends in the text of a wait before that
// secret: the login prompt or the password prompt asked again. The script
// then stops, and no reconnect tries it again.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int SCRIPT_STEPS = 32;
constexpr int SCRIPT_TEXT_MAX = 128;
constexpr int SCRIPT_SECRETS = 8;
constexpr int WAIT_SECONDS_DEFAULT = 30;
constexpr int WAIT_SECONDS_MAX = 600;
constexpr int PAUSE_SECONDS_MAX = 60;

enum class StepKind : uint8_t { wait, send, secret, pause, refused };

struct ScriptStep {
    StepKind kind = StepKind::wait;
    uint16_t line = 0;     // line of the file, from 1
    int seconds = 0;       // wait, pause
    bool uses_secret = false;  // send with a "{name}"
    Field<SCRIPT_TEXT_MAX> text;  // wait, send, refused: the text; secret: the name
};

struct LoginScript {
    ScriptStep steps[SCRIPT_STEPS];
    int count = 0;
};

struct ScriptError {
    int line = 0;  // 0: the file itself
    Text message;  // what the user is told, naming the line
};

// The steps of a script's text (UTF-8, as the user writes it). False with
// the first error.
bool parse_login_script(TextView utf8, LoginScript& out, ScriptError& error);
// Reads and parses the script file of a DOS path.
bool load_login_script(TextView dos_path, LoginScript& out, ScriptError& error);

// ---- running a script ----

enum class ScriptPhase : uint8_t { idle, running, done, failed, refused };

struct ScriptRun {
    ScriptPhase phase = ScriptPhase::idle;
    int step = 0;                // the step under way
    long long step_started = 0;  // ms of the clock when it began
    bool matched = false;        // the wait's text has come
    int matched_ahead = -1;      // a wait after the step under way whose
                                 // text came meanwhile (only secret and
                                 // refused steps stand between)
    bool secret_sent = false;    // the host may now refuse
    int secret_step = 0;         // the first step with a secret
    Field<160> reason;           // why it failed or was refused
    bool end_told = false;       // the end was given as an action once
    Field<256> partial;          // the host's unfinished line as last seen
};

enum class ScriptActionKind : uint8_t {
    none,         // nothing now: feed it what arrives, ask again later
    send_line,    // send text as a line
    send_secret,  // send text (in the secret store's block) to the line alone,
                  // then clear_secret_line()
    need_secret,  // the secret text names must be had (asked or fetched);
                  // then ask again, or script_give_up when it cannot be had
    done,         // the script ended well
    failed,       // it stopped: reason says at which step
    refused,      // the host refused a secret
};
struct ScriptAction {
    ScriptActionKind kind = ScriptActionKind::none;
    TextView text;
    int line = 0;  // the step's line in the file
};

// Starts the script when the line has opened; ask for the first action at
// once (the steps up to the first wait run without the host).
void start_login_script(ScriptRun& run, const LoginScript& script, long long now_ms);
// What the host sent while the script runs: each line as it completes, and
// the unfinished line (a prompt) whenever it grows. It counts for the wait
// under way, and ask for the next action after it.
void script_received(ScriptRun& run, const LoginScript& script, TextView text, bool complete);
// The next thing to do at this time; every call that returns an action to
// send moves past it.
ScriptAction next_script_action(ScriptRun& run, const LoginScript& script, long long now_ms);
// The script cannot go on (a secret could not be had, the user stopped it).
void script_give_up(ScriptRun& run, TextView reason);
bool script_running(const ScriptRun& run);
