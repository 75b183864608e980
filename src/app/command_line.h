// The command line: options collected first and written into the
// environment record after it has been loaded.
#pragma once
#include <span>

#include "foundation/text.h"

struct CommandLineState {
    Field<80> tail;               // without its first character
    int port_value = 0;
    int colour_choice = 0;        // 1 /C, 2 /M
    int letter_value = 0;         // /A n + 1
    int fep_value = 0;            // /K n + 1
    int time_value = 0;           // /T n + 1
    int backlog_value = 0;        // /B n + 1
    Field<80> delimiter_text;     // /H
};
extern CommandLineState command_line;

// The lines of the usage text (Shift-JIS).
std::span<const TextView> usage_lines();
// Prints the usage text and ends the program (exit code 0) when the command
// line ends in "?"; otherwise returns.
void show_usage();
// Collects the options and sets the environment directory; a faulty option
// ends the program through abort_with_message.
void parse_command_line();
// Writes the collected values into the environment record, and the mouse
// setting when HARUMO_MOUSE is 1.
void apply_overrides();
// The monochrome colour mapping is wanted: /M, or without /C a record that
// says monochrome or NO_COLOR set (and not empty) in the environment.
bool monochrome_display();

void command_line_reset();
