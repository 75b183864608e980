// Running a command arrives later; until then the function only rings the bell.
#include "tools/dos_command.h"

#include "platform/screen.h"

void dos_command() { scr::bell(); }
