// The terminal the program runs in: raw mode, size, writing, and the restore
// that must also work from a signal handler.
#pragma once
#include <string>
#include <string_view>

namespace px {

constexpr int MIN_ROWS = 24;
constexpr int MIN_COLS = 80;

// Descriptors of the terminal: standard input and output, or the
// controlling terminal when the line is one of them (see choose_terminal).
int tty_in();
int tty_out();

// Finds where the screen and the keys are, once: standard input and output
// as a rule; when the line of a port (HARUMO_PORT<n>) is standard input or
// output, or the same file or device, the controlling terminal, opened on a
// descriptor of its own. False, with the reason (UTF-8) in *why, when the
// line is there and no other terminal is, or when standard input or output
// is a terminal other than the controlling one that no port names (a line
// a terminal program holds): nothing has been written, read or changed
// then.
bool choose_terminal(std::string* why);
// The terminal found is refused after all (it is no terminal): console text
// goes where a refusal's goes, standard error unless that is the line.
void refuse_terminal();
// Writes console text whole: to the terminal; when none was found, to
// standard error, or to the controlling terminal where standard error is
// the line (to both for a terminal program's line), or nowhere.
void write_console(std::string_view bytes);
// In a child about to run a command: standard input, output and error that
// are the line become the terminal. Async-signal-safe.
void terminal_on_standard_fds();

// Current size; false when the terminal does not tell.
bool tty_size(int& rows, int& cols);

// Raw mode: keys as bytes (no echo, no line editing, no signals from Ctrl+C,
// Ctrl+Z, Ctrl+\, no flow control, CR not turned into LF). The modes found
// first are kept and put back by tty_cooked().
bool tty_raw();
void tty_cooked();

// Writes everything (retrying on EINTR and EAGAIN); nothing once the
// terminal is gone.
void tty_write(std::string_view bytes);

// The terminal hung up (SIGHUP, EIO, POLLHUP): stop writing to it.
bool tty_gone();
void mark_tty_gone();

// The escape sequences that undo what the program switched on, kept in a
// static buffer so that a crash handler can send them without allocating.
void set_restore_string(std::string_view seq);
std::string_view restore_string();
// Async-signal-safe: sends the restore string and puts the saved terminal
// modes back, if the terminal is held.
void emergency_restore();
// Marks whether the emergency restore has anything to undo.
void set_restore_armed(bool armed);

}  // namespace px
