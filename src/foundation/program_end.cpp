#include "foundation/program_end.h"

#include "platform/dos.h"
#include "platform/terminal/session.h"

ProgramEndHooks program_end_hooks;

void abort_with_message(TextView text) {
    Text message(text);  // the text may live in a module that the shut-down resets
    program_end_hooks.before_abort();
    plat::release_screen();
    dos::console_write(message);
    dos::console_write("\r\n\a");
    throw ProgramEnd{1};
}

void resume_after_disk_error() { throw DiskErrorResume{}; }
