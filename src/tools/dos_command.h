// Running the input line as a command of the command processor.
#pragma once

void dos_command();   // 30
