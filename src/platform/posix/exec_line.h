// A line to a command: "exec:COMMAND" runs it on a pty of its own, whose
// master side is the line.
#pragma once
#include <sys/types.h>

#include <string>

namespace px {

// Runs "/bin/sh -c COMMAND" in a session of its own, with its standard
// input, output and error on a new pty of 80 × 25 in the modes a terminal
// starts with (canonical input, echo, signal keys, output processing) and
// TERM=dumb. The pty's master side (non-blocking, closed on exec) and the
// child's pid, or -1 and the reason (UTF-8).
int exec_start(const std::string& command, pid_t& child, std::string& why);
// Whether the child has ended. It is not reaped: its pid names its session
// until exec_end, so that no other process can take that number meanwhile.
bool exec_ended(pid_t child);
// Whether the command's terminal reads a line without echoing it (echo off,
// canonical input on), as programs do while they read a password.
bool exec_reads_secret(int master);

// The command's session is everything the child leads: the processes of
// its process group and those that job control moved to groups of their
// own. Each of the calls below sends a signal to every live process of it
// and returns how many there were; they use only async-signal-safe calls.
int exec_signal_session(pid_t child, int sig);
// SIGHUP and SIGCONT (a stopped process takes its hang-up too).
int exec_hang_up(pid_t child);

// Ends the child and its whole session: SIGHUP, then SIGKILL to whatever
// is left of it after 2 seconds. Returns once nothing of the session lives
// and the child is reaped.
void exec_end(pid_t child);
// The same from a crash handler: only async-signal-safe calls, and the
// child is not waited for.
void exec_end_now(pid_t child);

}  // namespace px
