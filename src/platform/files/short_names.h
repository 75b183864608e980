// The DOS names of host entries, for the drive mapping that resolves paths
// with them: the names handed out in this run, the aliases of names that
// are no DOS names, and the look-up of a DOS name in a host directory.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace drives {

// Width of the character at s[i]: 2 for a lead byte followed by a trail byte.
size_t char_width(std::string_view s, size_t i);
// A half-width letter in upper case; any other byte as it is.
char up(char c);
// A host directory and a name in it.
std::string join(const std::string& dir, std::string_view name);

// The host form of a DOS name, when it converts both ways unchanged.
bool sjis_to_host(std::string_view name, std::string& out);
// A name for a new file: DOS shortens the name to 8 and the extension to 3
// bytes. Empty when the name cannot be a DOS name.
std::string new_name(std::string_view c);
// Finds the host entry a DOS name means in a host directory: the host name
// that holds it in this run first, then the very name, then a DOS name as
// the directory search lists it, then a host name equal to it but for case.
// With dos, the DOS name the entry goes by.
bool find_entry(const std::string& dir, std::string_view c, std::string& host, std::string* dos);
// The DOS name of a host entry of dir: as the directory search lists it,
// or, in a directory we may pass through but not list, the name the rules
// give it on its own.
std::string dos_name_of(const std::string& dir, const std::string& host);
// Forgets every name handed out (the mapping starts afresh).
void forget_handed_names();

}  // namespace drives
