// --help and --version: answered on standard output before anything else
// happens, without the terminal.
#pragma once
#include <optional>
#include <string_view>

// When a word of the command line is "--help" or "--version", prints the
// answer and returns the exit code (0); otherwise returns nothing. No other
// word starting with "--" means anything here.
std::optional<int> answer_help_request(std::string_view version);
