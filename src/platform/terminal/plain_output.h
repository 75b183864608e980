// Answers to requests on the command line (--help, --version), written
// before the terminal is taken.
#pragma once
#include <string_view>

namespace plat {

// Shift-JIS text to standard output, in the encoding of the user's locale.
void print_plain(std::string_view sjis);
// A host file name, as its bytes stand.
void print_file_name(std::string_view name);

}  // namespace plat
