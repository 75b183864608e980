// Communications service for the line to the host.
//
// Two ways exist side by side. A shared line is one the parent left open:
// the bios_* calls use it as found. An own line is opened by the program
// through the serial module (module_*), and closed again at exit.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

// The ports there are: 0 to PORT_MAX, each with its HARUMO_PORT<n>.
constexpr int PORTS = 5;
constexpr int PORT_MAX = PORTS - 1;

// --- the BIOS-like service (shared line) ---
// Function 5: status 0 when the port is open and ready; *waiting receives the
// number of received bytes waiting.
int bios_status(int port, int* waiting);
// Function 6: status 0 and *byte the received byte.
int bios_read(int port, uint8_t* byte);
// Function 7: status 0 when taken; a status above 4 means "repeat the call".
int bios_write(int port, uint8_t byte);
// Function 14 with DL = 1, issued before an own line is closed.
void bios_release(int port);

// --- the serial module (own line) ---
void module_select_port(int port);
void module_set_speed(int bps);        // 300 .. 9600
// The line end of a device's or a command's line when its port names
// none (a network line ends its lines with CR LF, see module_line_end).
void module_set_line_end_cr();
// Opens the port with 8 data bits, no parity, 1 stop bit. False on failure,
// with the reason in the I/O error text (dos::set_io_error).
bool module_open();
// A whole character is waiting: a byte, or two when the first is a lead byte.
bool module_char_waiting();
// One byte, waiting at most the module's receive time-out; 0 when it ran out.
uint8_t module_get_byte();
// One character: a lead byte is combined with the byte after it.
uint16_t module_get_char();
// The received bytes already held, as far as they lie one after another
// (nothing is read from the device: module_char_waiting does that);
// module_drop takes the first n of them off, as module_get_byte would.
std::string_view module_buffered();
void module_drop(int n);
// Sends the text followed by the line end, without waiting for the far end
// to read it beyond a few seconds: false when it could not leave in that
// time (a far end that does not read, a line that has gone), and then
// nothing of it has been sent.
bool module_send_line(std::string_view text);
void module_close();

// --- control characters and the break ---
// One byte on the own line at once, outside any line: a control character
// for the far end (Ctrl+C, Ctrl+D, Esc ...), with no line end after it and
// nothing of the line's code done to it. A telnet line sends it as data
// (a CR outside binary mode as CR NUL). False when the line could not take
// it now (none open, hung up, a far end that does not read).
bool module_send_byte(uint8_t byte);
// What a BREAK came to: sent, the line has none, or it could not go.
enum class Break { sent, none, failed };
// The own line's BREAK: tcsendbreak on a device (after what was queued
// before it), IAC BRK on telnet. A plain connection has none, and neither
// has a pty (a command's line is one), whose driver takes a break and does
// nothing.
Break module_send_break();
// The shared line's: tcsendbreak when it is a terminal device.
Break bios_send_break(int port);

// Whether the program takes the host's echo of a sent line off the line
// itself (the echo setting); a telnet line agrees the host's echo with it.
void module_set_host_echo(bool wanted);
// A line that has to connect first (over the network) tells how it goes:
// the hook gets the notice to show (Shift-JIS) when connecting starts and
// as it goes on, and an empty text when it is over.
using ConnectNotice = void (*)(std::string_view notice);
void set_connect_notice(ConnectNotice hook);

// A line that connects first opens without waiting for the connection:
// until it is made the line is connecting, and there is nothing to send
// on. It ends connected, or failed (then hung up, see take_open_failure).
bool connecting();
// Gives up the connection being made, at once; the line is then one that
// could not be opened.
void cancel_connecting();
// Once, after a connection being made has failed or been given up: true,
// with the reason in the I/O error text.
bool take_open_failure();

// True once the line's peer has hung up (the pty closed or the carrier
// dropped); cleared when the line is opened again. The first time it is seen,
// take_hangup_notice gives true once.
bool hung_up();
bool take_hangup_notice();

// The character code of a line (HARUMO_CODE<n> of its port: "sjis", the
// default, "utf-8" or "euc-jp"), own or shared. Its bytes are converted to
// and from Shift-JIS at the line, so that all the program sees and sends
// is Shift-JIS; a code that is no code fails the open (and a shared line
// then answers as none). The name of the code port's line has, for
// showing; the setting as it stands when it is none.
std::string module_code_name(int port);
// The line end that follows each line sent: HARUMO_EOL<n> of the port
// ("cr", "crlf" or "lf"), read as HARUMO_CODE<n> is (a value that is none
// fails the open); unset, CR LF on a network line (telnet: and tcp:, as a
// network client ends a line) and CR on the others (a device's host, and
// a pty, whose line discipline takes CR as the end of a command's line).
enum class LineEnd : uint8_t { cr, crlf, lf };
constexpr std::string_view line_end_bytes(LineEnd end) {
    return end == LineEnd::crlf ? "\r\n" : end == LineEnd::lf ? "\n" : "\r";
}
// The line end of the port's line, own or shared (CR for a setting that
// is none).
LineEnd module_line_end(int port);

// A host that marks the end of its prompts (telnet's GA, or EOR once
// agreed) has each mark handed over among the received bytes, where it
// came, as this byte: the unfinished line before it is a prompt. Only a
// line that module_marks_prompts hands it so; any other line's byte of
// that value is the host's own (a control character like the rest).
constexpr uint8_t PROMPT_MARK = 0x1E;
bool module_marks_prompts();

// The line of a port as its setting names it (HARUMO_PORT<n>, or the device
// taken without one), for showing.
std::string module_line_name(int port);
// After module_send_line, or a line written byte by byte with bios_write
// up to its CR: how many characters of the text the line's code could not
// hold (each went as "?"), and the text as the host has it back in
// Shift-JIS (for the matching of its echo).
int module_unheld_sent();
std::string_view module_sent_as();

// The program shows each line it sends as the user's own, where the host
// does not send it back: HARUMO_LOCAL_ECHO<port> ("1" on, "0" off), and
// when that is not set, on for a telnet line whose host has not agreed to
// echo. Off whatever the setting while the host of a telnet line echoes.
// A value that is neither fails the open, as a code that is no code does.
bool module_wants_local_echo(int port);

// The line of a port is one that can be opened again by itself after a
// hang-up: a network connection or a command (not a device, nor a line the
// parent left open).
bool module_line_reconnects(int port);

// The far end is asking for a secret: the command of a line run on a
// terminal of its own has turned that terminal's echo off with canonical
// input on, as programs do while they read a password.
bool module_secret_asked();

}  // namespace serial
