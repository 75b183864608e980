// A line to a command: "exec:COMMAND" runs it on a pty of its own, whose
// master side is the line.
#pragma once
#include <sys/types.h>

#include <string>

namespace px {

// Runs "/bin/sh -c COMMAND" in a session of its own, with its standard
// input, output and error on a new pty of 80 × 25 in raw mode (a
// carriage return read as a line end). The pty's
// master side (non-blocking, closed on exec) and the child's pid, or -1
// and the reason (UTF-8).
int exec_start(const std::string& command, pid_t& child, std::string& why);
// Whether the child has ended (it is reaped then).
bool exec_ended(pid_t child);
// Ends the child and its session: SIGHUP, then SIGKILL after 2 seconds if
// it is still there. Returns once it is reaped.
void exec_end(pid_t child);

}  // namespace px
