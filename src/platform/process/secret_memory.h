// Memory for secrets and the commands that hand them out.
//
// A secret lives only in a block from secret_block: locked in memory (never
// written to swap), left out of core files, and cleared before it is given
// back. A secret command is the user's own program that prints a secret
// (a password manager's lookup): it runs through /bin/sh with no terminal
// and nothing on its standard input, and its first output line is taken,
// straight into the caller's block.
#pragma once
#include <cstddef>
#include <string_view>

namespace plat {

// A zeroed block of at least bytes, locked and kept out of core files;
// nullptr when none can be had. locked says whether the system allowed the
// lock (a block that could not be locked is still cleared on release).
void* secret_block(size_t bytes, bool* locked = nullptr);
// Gives the block back, clearing it once more; nullptr does nothing. Its
// owner clears what it held as soon as it is no longer needed.
void secret_block_free(void* block, size_t bytes);
// Clears memory in a way the compiler keeps.
void clear_secret(void* p, size_t bytes);

enum class SecretCommandResult {
    ok,         // the first line is in out (without its line end)
    failed,     // the command ended with a status other than 0, or by a signal
    no_output,  // it ended well but printed no line, or an empty one
    too_long,   // its first line does not fit in out
    timed_out,  // it did not end within the time limit (it is killed)
    not_run,    // it could not be started
};
// Runs the command (Shift-JIS, as settings hold it) and waits at most
// timeout_ms for it to end. On ok, *length bytes of out hold the line; on
// anything else out is cleared.
SecretCommandResult run_secret_command(std::string_view command, int timeout_ms, char* out, size_t capacity,
                                       size_t* length);

}  // namespace plat
