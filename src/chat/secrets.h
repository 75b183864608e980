// The secrets of this run: each named secret (a password a login script
// sends) is asked for once, or taken from the command the user names for it
// (HARUMO_SECRET_<name>), and kept only in memory for the reconnects of the
// run: in a block that is locked and left out of core files, cleared when
// the store is reset (at the end of the run) or a secret forgotten. A line
// built with secrets is made in the same block and cleared once sent.
//
// A secret never leaves the block except towards the line: callers send the
// views they get here and clear their own copies (the typed text) at once.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int SECRET_COUNT = 8;
constexpr int SECRET_NAME_MAX = 16;   // letters, digits and "_"
constexpr int SECRET_MAX = 128;       // bytes of one secret
constexpr int SECRET_LINE_MAX = 256;  // bytes of a line built with secrets
constexpr int SECRET_COMMAND_SECONDS = 5;

struct SecretSlot {
    uint8_t name_len = 0;
    char name[SECRET_NAME_MAX] = {};
    uint16_t len = 0;
    char value[SECRET_MAX] = {};
};
struct SecretBlock {
    SecretSlot slots[SECRET_COUNT];
    uint16_t line_len = 0;
    char line[SECRET_LINE_MAX] = {};
};
struct SecretStore {
    SecretBlock* block = nullptr;  // taken at the first secret
    bool locked = false;           // the system locked it in memory
};
extern SecretStore secret_store;

// A name a script may give a secret: 1 to 16 letters, digits and "_".
bool valid_secret_name(TextView name);
// The prompt of the masked input line that asks for it: "パスワード(bbs)＞".
Text secret_prompt_text(TextView name);
// The setting that names its command: "HARUMO_SECRET_bbs".
Text secret_command_setting(TextView name);

bool secret_known(TextView name);
// The secret's bytes (in the locked block), empty when unknown.
TextView secret_value(TextView name);
// Keeps a secret typed by the user. False when the name is not valid, the
// value empty or longer than SECRET_MAX, the store full, or no memory.
bool store_secret(TextView name, TextView value);

// Taking a secret from its command.
enum class SecretFetch {
    taken,       // the command gave it; it is stored
    no_command,  // the user names no command for it: ask
    failed,      // the command failed; the notice says how
};
struct SecretFetchResult {
    SecretFetch kind = SecretFetch::no_command;
    Text notice;  // for failed: what the user is told (never the output)
};
// Runs HARUMO_SECRET_<name> (at most SECRET_COMMAND_SECONDS) when it is set.
SecretFetchResult fetch_secret(TextView name);

// Builds a line from a pattern whose "{name}" stand for secrets ("{{" is a
// "{"), in the locked block. False, with nothing kept, when a name is
// unknown, a brace is not closed, or the line is too long.
bool build_secret_line(TextView pattern);
TextView secret_line();
void clear_secret_line();

// Clears every secret and gives the block back.
void secrets_reset();
