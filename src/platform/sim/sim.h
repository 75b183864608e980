// The sim backend's controls, for tests: a cell screen read cell by cell, a
// scripted key queue, a loopback line, a settable clock and date, a settable
// memory limit, the console, and real files in a temporary directory behind
// drive C.
#pragma once
#include "platform/line/serial.h"
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/char_code.h"
#include "platform/terminal/mouse.h"

namespace sim {

// Thrown out of a wait when nothing is scripted any more and the program
// would wait for ever (after the idle limit of simulated time).
struct Idle {};

// Everything back to the start: blank screen, no keys, empty line, clock at
// 2026-12-20 12:00:00, no memory limit, empty console, a fresh temporary
// directory as drive C with the program in C:\HARUMO\ (the current drive
// and directory), no environment variables, mouse absent.
void reset();

// ---- keys ----
void push_key(uint16_t code, uint8_t mods = 0);
// A character typed that Shift-JIS has no form of: no key, only counted.
void type_unheld();
// Each character of the UTF-8 text as one key (converted to CP932).
void type(std::string_view utf8);
// A key that becomes available at a simulated time (ms since reset).
void push_key_at(long long ms, uint16_t code, uint8_t mods = 0);
// Modifier keys held down now (kbd::SHIFT, kbd::CTRL).
void set_held(uint8_t mods);
int keys_left();
// Called (repeatedly) when the program waits with nothing left to deliver;
// return true when the callback scripted something new.
void on_idle(std::function<bool()> f);
void set_idle_limit_ms(long long ms);

// ---- the line ----
void deliver(std::string_view sjis);        // bytes the host sends
void deliver_utf8(std::string_view utf8);   // the same, converted to CP932
void deliver_at(long long ms, std::string_view sjis);
// The own line speaks this code: deliver_coded bytes go through it to the
// program, and what the program sends leaves in it.
void set_line_code(char_code::Code code);
// (at the time given, when one is).
void deliver_coded(std::string_view bytes, long long at_ms = -1);
std::string& sent();                        // bytes the program sent
int received_left();                        // bytes not yet taken by the program
// The port answers the BIOS probe as open (a shared line).
void set_shared_line(bool shared);
// The own line's open fails with this reason (empty: succeeds).
void set_line_open_failure(std::string_view reason_utf8);
int line_speed();                           // the speed the module was given
bool line_is_open();
void hang_up();
// The line's command asks for a secret (its terminal's echo is off).
void set_secret_asked(bool asked);
// The far end stops reading: a line sent on the own line cannot leave.
void set_send_stuck(bool stuck);
// A shared line whose next write finds it gone (as a descriptor open for
// reading only does): the byte goes nowhere and the line has hung up.
void set_write_hangs_up(bool hangs);
// The own line opens connecting, and stays so until it is given up.
void set_connects_slowly(bool slowly);
// What the line answers when asked whether the program shows the lines it
// sends itself (off at the start).
void set_local_echo(bool on);
// The line is one that reconnects by itself (a network or command line);
// off at the start.
void set_line_reconnects(bool reconnects);
// The line has no BREAK to send (a connection or a command): off by
// default, as a device has one. Each break sent is counted, and stands in
// sent() as "<BREAK>" among the bytes.
void set_line_without_break(bool without);
int breaks_sent();
// The line's line end (own or shared), as its port's setting would make it.
void set_line_end(serial::LineEnd end);
// The line hands its host's prompt marks over (serial::PROMPT_MARK among
// the delivered bytes), as a telnet line does.
void set_marks_prompts(bool marks);

// ---- clock ----
void set_time(int hour, int minute, int second);
void set_date(int year, int month, int day);
void advance_ms(long long ms);
long long now_ms();                         // simulated ms since reset

// ---- memory ----
void set_memory_limit(long bytes);          // < 0: no limit

// ---- console, bell, process ----
std::string& console();                     // Shift-JIS text written to the console
int bells();
bool screen_released();
// True when something was written to the console while the screen was held.
bool console_written_while_held();
// An outside request to end (what SIGTERM is on a terminal).
void request_stop();
void set_command_tail(std::string_view utf8);
void set_env(const std::string& name, const std::string& value);
std::string& last_command();

// ---- mouse ----
void set_mouse_present(bool present);
// The user moves the pointer there; like a driver, the service keeps it
// within columns 1..80 and the rows the program allowed.
void set_mouse_position(int row, int col);
int mouse_row();
int mouse_col();
// A button event that waits in the service until the program reads it or
// clears the buttons; none is handed out while the service is stopped.
void push_mouse_event(mouse::Event e);
int mouse_events_left();
int mouse_clears();                         // clear_buttons calls
bool mouse_service_started();
bool mouse_graphics_started();
bool pointer_visible();
int pointer_shows();                        // show_pointer calls
int pointer_hides();                        // hide_pointer calls
// What the program set up: the pointer's row range and its speed.
int mouse_first_row();
int mouse_last_row();
int mouse_speed_x();
int mouse_speed_y();

// ---- files ----
std::string host_root();                    // host directory behind drive C
std::string host_path(std::string_view dos_path_utf8);
void write_file(std::string_view dos_path_utf8, std::string_view bytes);
std::string read_file(std::string_view dos_path_utf8, bool* found = nullptr);

// ---- screen reading ----
uint16_t char_at(int row, int col);
uint8_t attr_at(int row, int col);
std::string row_sjis(int row);              // the row's characters as Shift-JIS bytes
std::string row_utf8(int row);              // the same in UTF-8, right blanks kept
// Columns first..last of a row in UTF-8.
std::string text_at(int row, int first, int last);
std::string dump();                         // the whole screen, for failure messages
// The screen as it stood at each timed pause of the program (dos::sleep_ms:
// a message box's second, a status flash), oldest first, the last 64 kept.
const std::vector<std::string>& screens_at_pauses();
// True when some pause showed the UTF-8 text somewhere on the screen.
bool paused_showing(std::string_view utf8);

}  // namespace sim
