// Signals: what arrives from outside is recorded and reported through a
// self-pipe so that a poll() wakes up; every signal that would end the
// program asks for the orderly shut-down; crash signals restore the
// terminal and the line and end the program as the signal would have.
#pragma once

namespace px {

struct SignalFlags {
    bool stop;    // SIGTERM, SIGHUP or another ending signal: end through the normal shut-down
    bool hangup;  // SIGHUP: the terminal is gone
    bool brk;     // SIGINT or SIGQUIT seen (recorded, ignored)
    bool resize;  // SIGWINCH
    bool suspend; // SIGTSTP from outside
    bool resumed; // SIGCONT
};

void install_signals();
// The read end of the self-pipe; readable when a signal has come in.
int signal_wake_fd();
// Empties the self-pipe and returns the flags gathered since the last call
// (stop, hangup and brk stay set in the sticky state below).
SignalFlags take_signals();

bool signal_stop_seen();
bool signal_break_seen();
void note_stop_request();
void note_break();

}  // namespace px
