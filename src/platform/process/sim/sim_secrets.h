// The sim backend's secret memory and secret commands, for the tests: how
// many blocks are held and locked, whether a freed block was cleared, and
// the commands' answers.
#pragma once
#include <string>
#include <vector>

#include "platform/process/secret_memory.h"

namespace sim {

struct SecretCommandAnswer {
    plat::SecretCommandResult result = plat::SecretCommandResult::ok;
    std::string output;  // what the command prints, line ends included
};
// The answer of a command; a command not set is not_run.
void set_secret_command(const std::string& command, SecretCommandAnswer answer);
// The commands run so far, in order, and their time limits.
const std::vector<std::string>& secret_commands_run();
int last_secret_command_timeout();

int secret_blocks_held();
int secret_blocks_locked();
// Every block given back was all zero bytes when it went.
bool secret_blocks_cleared();
// The system refuses to lock (as for a user over the lock limit).
void set_secret_lock_refused(bool refused);

// Forgets the answers, the records and the commands run, and gives back
// the blocks still held (their owners must have let go of them first).
void reset_secrets();

}  // namespace sim
