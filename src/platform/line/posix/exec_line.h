// A line to a command: "exec:COMMAND" runs it on a pty of its own, whose
// master side is the line.
#pragma once
#include <sys/types.h>

#include <string>

namespace px {

// The command and the process that keeps it. The keeper is the program's
// child and the command's parent; it ends the command's whole session
// (everything the command leads: its process group and the groups job
// control made) when asked, when the command has ended, or when the
// program is gone, however it ended (a SIGKILL too): SIGHUP and SIGCONT
// to every process of the session, then SIGKILL to whatever is still there
// 2 seconds later. Only then does it reap the command, so that the
// session's id (the command's pid) names no other process meanwhile.
struct ExecCommand {
    pid_t command = -1;  // the shell that runs the command; its session's id
    pid_t keeper = -1;
    int control = -1;    // the program's end of the socket to the keeper
    bool ended = false;  // the command has ended
};

// Runs "/bin/sh -c COMMAND" in a session of its own, with its standard
// input, output and error on a new pty of 80 × 25 in the modes a terminal
// starts with (canonical input, echo, signal keys, output processing) and
// TERM=dumb. The pty's master side (non-blocking, closed on exec), or -1
// and the reason (UTF-8).
int exec_start(const std::string& command, ExecCommand& exec, std::string& why);
// Whether the command has ended (what it left of its session is being
// ended by then).
bool exec_ended(ExecCommand& exec);
// Whether the command's terminal reads a line without echoing it (echo off,
// canonical input on), as programs do while they read a password.
bool exec_reads_secret(int master);
// Asks the keeper to end the command's session and returns at once; the
// keeper is reaped once it is done (exec_reap), and waited for at the
// program's end, so that nothing of the session outlives the program.
void exec_end(ExecCommand& exec);
// Reaps the keepers that have done ending their sessions, without waiting.
void exec_reap();
// From a crash handler: asks the keeper to end the session, and returns at
// once (async-signal-safe).
void exec_end_now(int control);

}  // namespace px
