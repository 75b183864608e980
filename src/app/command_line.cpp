// The command line. Until the options are parsed here, the program runs as
// if none had been given, and the environment directory is the program's.
#include "app/command_line.h"

#include "app/environment.h"
#include "app/startup.h"
#include "platform/dos.h"

CommandLineState command_line;

void show_usage() {}

void parse_command_line() {
    Text tail = dos::command_tail();
    if (!tail.empty()) tail.erase(0, 1);
    if (!command_line.tail.set(tail)) command_line.tail.clear();
    environment_state.env_dir.set(startup.program_dir);
}

void apply_overrides() {}

void command_line_reset() { command_line = CommandLineState{}; }
