// The line's failures as the I/O error text the program shows.
#pragma once
#include <string>

namespace px {

// The reason of a failure in the user's language where the C library has
// it (UTF-8).
std::string reason(int err);
// "回線 DEVICE WHAT" as the I/O error text (what in UTF-8).
void fail(const std::string& dev, const std::string& what);
// A HARUMO_CODE<n> setting (as found, in wrong) that names no code.
void fail_code(const std::string& wrong);
// A HARUMO_EOL<n> setting that names no line end.
void fail_line_end(const std::string& wrong);

}  // namespace px
