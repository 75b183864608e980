// Drive letters mapped onto host directories, shared by both backends.
//
// A letter maps to a host directory: HARUMO_DRIVE_<letter> in the process
// environment, drive C "/" unless set otherwise. A mapped directory that does
// not exist is a drive that is not ready; one that cannot be written is
// write-protected; an unmapped letter is no drive.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace drives {

// Forgets every mapping and current directory, then reads the mappings from
// the environment and sets the current drive and directory from the process's
// working directory (the drive whose host directory is its longest prefix).
void init_from_environment();

// Test and backend control: map a letter ('A'..'Z') to a host directory
// (empty: unmap), and choose the current drive and directory directly.
void map(char letter, const std::string& host_dir);
void set_current(char letter, std::string_view dos_dir);

// The host directory of a letter, empty when unmapped.
std::string host_root(char letter);

// Resolves a DOS path (Shift-JIS, with or without drive, absolute or relative
// to the drive's current directory, "." and ".." handled) to a host path,
// component by component: the host name that holds the DOS name in this run,
// then an exact match, then a generated alias, then a case-insensitive match. The last component need not exist (for create).
// False when the drive is unmapped or an inner directory does not exist.
bool resolve(std::string_view dos_path, std::string& host_path, char* drive_out = nullptr);

// The DOS form (upper-case letter, ":", "\"-separated, Shift-JIS) of a host
// path under one of the mapped drives; empty when no drive holds it.
std::string to_dos(const std::string& host_path);

// ---- what the file services build on ----

// Marks a mapped drive write-protected whatever the host allows (backends and
// tests; map() clears it).
void set_write_protected(char letter, bool on);

// Current drive ('A'..'Z') and a drive's current directory as DOS names
// (upper-case 8.3, Shift-JIS), root first; empty at the root.
char current_drive();
bool select(char letter);  // false when the letter names no drive
const std::vector<std::string>& current_dirs(char letter);
void set_current_dirs(char letter, std::vector<std::string> dirs);

enum class Fault { none, no_drive, not_ready, no_path, bad_name };

struct Resolved {
    Fault fault = Fault::none;
    char drive = 0;                 // 'A'..'Z'
    std::string host;               // host path of the whole DOS path
    std::string host_dir;           // host directory that holds the last component
    std::vector<std::string> dirs;  // DOS names down to the target (when asked for)
    bool exists = false;            // the target exists on the host
    bool is_dir = false;            // ... and is a directory
};
// resolve() with the reason of a failure. With names, dirs holds the DOS name
// of every component reached, as a directory search would list it.
Resolved resolve_path(std::string_view dos_path, bool names = false);

// A drive's state on the host: mapped, its directory present, writable.
bool mapped(char letter);
bool ready(char letter);
// Write-protected: marked so, or on a read-only filesystem (read_only), or
// its root is closed (root_closed) and its current directory cannot be
// written either (host_writable).
bool read_only(char letter);
bool write_protected(char letter);
// The drive's root cannot be written, and the root is a directory of its
// own (a drive on the whole tree, "/", is never closed by its root's modes).
bool root_closed(char letter);
// A host file or directory this process may write, judged as DOS judges its
// read-only attribute: the host must let us write it, and it must carry at
// least one write permission bit, so that a file or directory made read-only
// counts as such also for root.
bool host_writable(const std::string& path);
// A host directory this process may list and enter.
bool host_readable(const std::string& path);
// Changes whenever a mapping or a protection changes.
unsigned generation();

// The entries of a host directory under the names the system sees: valid 8.3
// names upper-cased, every other name under an alias made of the start of
// its stem, "~" and three characters of a hash of the whole name
// (LONG~K3F.TXT), so that a name is called alike in every listing and every
// run. A name keeps the DOS name it was first given in this run; a later
// name that would collide with it gets another. Sorted by DOS name; "." and
// ".." left out. False (errno set) when the directory cannot be read.
struct Name {
    std::string host;  // host file name (UTF-8 or raw bytes)
    std::string dos;   // Shift-JIS 8.3 name
};
bool list_names(const std::string& host_dir, std::vector<Name>& out);

// Shift-JIS helpers: half-width letters to upper case (trail bytes of
// double-byte characters untouched), and the check for a valid 8.3 name.
std::string upper(std::string_view sjis);
bool valid_83(std::string_view sjis);

}  // namespace drives
