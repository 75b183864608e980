// Ending a command's session: every process of it, found in /proc, is
// signalled until none is left. System calls alone, so that the keeper
// (a forked child) and a crash handler may use it.
#pragma once
#include <sys/types.h>

namespace px {

// The steps the waits for a session go in.
constexpr int END_STEP_MS = 20;
// How long the session has after its hang-up before what is left is killed.
constexpr int END_GRACE_MS = 2000;
// How long the SIGKILLed and the command are waited for: a process in an
// uninterruptible wait (a dead NFS server) may take its time; past this
// the keeper goes on without it.
constexpr int KILL_WAIT_MS = 3000;
// How long ending a session may take at the most: the grace, the SIGKILLs
// and the reaping.
constexpr int SESSION_END_MS = END_GRACE_MS + 2 * KILL_WAIT_MS;

void pause_ms(int ms);
// Sends sig to every live process of session sid but the caller; how many
// there were (0 for a signal 0 asks only whether any is left).
int signal_members(pid_t sid, int sig);
// SIGHUP and SIGCONT to every process of the session of sid, SIGKILL to
// what is left END_GRACE_MS later, then reaps its leader, a child of the
// caller.
void end_session(pid_t sid);

}  // namespace px
