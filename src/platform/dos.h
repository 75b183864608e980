// Operating-system service: files, directories and drives behind drive
// letters, the clock, the console, the process's command line, memory, and
// the I/O error text of the last file operation.
//
// Paths and names are Shift-JIS texts in DOS form ("C:\CHAT\CHAT.ENV");
// the backends map them onto host files.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

// ---- I/O error text ----
// The platform's message for the last failed file operation, empty after a
// success. Every file operation below sets it.
const std::string& io_error();
void set_io_error(std::string_view text);
void clear_io_error();

// ---- critical (hardware) disk errors ----
// A disk operation that meets a drive that is not ready, write-protected or
// faulty reports it here before failing, so the disk-error handler can see
// it. code is the system's critical-error code (0 write-protected, 2 not
// ready, 10 write fault, 11 read fault, 12 general failure); drive 0 = A.
using CriticalHandler = void (*)(int code, int drive);
void set_critical_handler(CriticalHandler h);  // nullptr: none

// ---- files ----
constexpr int NO_HANDLE = -1;
// append: reads anywhere, but every write lands at the end of the file as
// it stands at that moment, whoever else writes it meanwhile.
enum class Mode { read, write, read_write, append };
int open(std::string_view path, Mode mode);  // existing file, no truncation
int create(std::string_view path);           // creates or empties, for writing
// Opens a file in append mode, making it empty when it is missing. A file
// that exists, or that another process makes meanwhile, is never emptied.
int open_append(std::string_view path);
// Reads up to n bytes; returns the count (0 at end), -1 on error.
int read(int h, void* buf, int n);
// Writes n bytes; returns the count written, -1 on error.
int write(int h, const void* buf, int n);
// A buffer whose first *length bytes belong at the end of file h: if the
// process crashes, they are written there with write() alone. A null data
// forgets it; so does closing h.
void keep_for_crash(int h, const char* data, const volatile int* length);
// From a crash handler: writes the kept bytes (async-signal-safe).
void crash_write_out();
bool seek(int h, long offset, int whence);  // whence: 0 start, 1 current, 2 end
bool truncate(int h, long size);            // the file cut to size bytes
long tell(int h);
long file_size(int h);
bool close(int h);
// Modification date shifted left by 8 bits, OR the time, DOS-style
// (date: (y-1980)<<9 | m<<5 | d; time: h<<11 | min<<5 | s/2).
uint32_t file_stamp(int h);
bool remove(std::string_view path);
bool exists(std::string_view path);
// A file the system counts as read-only (the DOS attribute), with write
// permission neither for us nor, for root, in the file's own bits, cannot be
// opened for writing, created over or removed: access is denied.

// ---- replacing a file whole ----
// The new contents of a file are written beside it and take its place only
// when all of them are on the disk, so that a save that fails half-way (a
// full disk, a quota, a file-size limit) leaves the old file whole, or no
// file where there was none. keep: the new file starts as a copy of the old
// one, position at the start, as a file opened without truncation. The
// handle reads and writes; closing it with close() throws the new contents
// away.
int replace(std::string_view path, bool keep);
// Puts the file written through a handle of replace() in the place of the
// old one (whose permissions it takes) and closes the handle. False, with
// the old file unchanged, when that fails.
bool commit(int h);
// Removes what replace() of path leaves beside it when the process is
// killed before commit(): hidden regular files of this process's user named
// as replace() names them, and nothing else. Only for a directory the
// caller holds (lock_directory), where no other save can be under way.
void remove_replace_leftovers(std::string_view path);

// ---- one program per directory ----
// Takes a lock on a directory (whatever path names it) that lasts until
// release_directory or the end of the process, however it ends: 1 taken,
// 0 another process holds it, -1 when it cannot be locked (no such
// directory, or the host keeps no locks there). Taking one releases the
// lock held before.
int lock_directory(std::string_view dos_dir);
void release_directory();

// ---- directories and drives ----
// Current drive letter ('A'..'Z'), upper case.
char current_drive();
// Selects the drive; false (and the current drive unchanged) when the letter
// names no drive.
bool set_drive(char letter);
// Current directory of a drive, "\" or "\DIR\SUB" (no trailing "\"),
// upper-case DOS form.
std::string current_dir(char letter);
bool change_dir(std::string_view path);  // may carry a drive; changes that drive's dir
// Drive state: 0 ready and writable, 1 write-protected, 3 not ready or no drive.
int drive_state(char letter);
bool drive_exists(char letter);

struct FindEntry {
    std::string name;  // 8.3 name in Shift-JIS, "NAME.EXT"
    uint8_t attr = 0;  // 0x10 directory, 0x02 hidden, 0x04 system, 0x01 read-only
    uint32_t stamp = 0;
    long size = 0;
};
constexpr uint8_t ATTR_DIRECTORY = 0x10;
constexpr uint8_t ATTR_HIDDEN = 0x02;
constexpr uint8_t ATTR_SYSTEM = 0x04;
// Directory search: pattern such as "A:\DIR\*.*"; attributes as DOS: normal
// files always, directories/hidden/system when asked. Stable order.
bool find_first(std::string_view pattern, uint8_t attrs, FindEntry& out);
bool find_next(FindEntry& out);

// ---- clock ----
int time_of_day();          // seconds since midnight, 0 .. 86399
long long ticks_ms();       // monotonic milliseconds
void today(int& year, int& month, int& day);
void sleep_ms(int ms);      // keys and received bytes stay queued meanwhile

// ---- console (after the screen has been released) ----
void console_write(std::string_view text);  // Shift-JIS text, converted at the edge

// ---- the process ----
// Command tail as DOS gives it (the text after the program name, leading
// blank included), Shift-JIS.
std::string command_tail();
// The program's own path in DOS form, "C:\USR\BIN\HARUMO.EXE".
std::string program_path();
// The value of an environment variable, or empty with found = false.
std::string getenv(std::string_view name, bool* found = nullptr);

// ---- memory ----
// The backends may limit what can be had (the sim backend's settable limit).
void* mem_alloc(long bytes);
long mem_largest_free();
void mem_free(void* p);

// ---- command processor ----
// Runs the command line through the command processor; returns its exit code,
// or -1 when it could not be run.
int run_command(std::string_view command_line);

}  // namespace dos
