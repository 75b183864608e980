// The communications line: opening and closing it, received bytes and
// characters, and send_line, through which every line for the host leaves.
#pragma once
#include <cstdint>

#include "foundation/text.h"
#include "platform/line/serial.h"

struct LineState {
    bool line_open = false;
    bool line_shared = false;
    Field<258> last_sent;
    int echo_wait = 5;
};
extern LineState line;

void open_line();
void close_line();
bool char_waiting();
uint8_t get_byte();
uint16_t get_char();
// False when the line could not take the text in time (a host that does
// not read), then nothing of it was sent, or was found gone while sending:
// the text is the user's again either way.
bool put_line(TextView text);
// One byte on the line at once, outside any line of text (a control
// character for the far end); false when the line would not take it.
bool put_byte(uint8_t b);
// The line's BREAK, as its kind has one.
serial::Break put_break();
void poll_line();
// The line is looked at without taking anything of what it brought: a
// connection being made completes (or fails), and a hang-up is told, also
// while a menu or a dialog holds the keys.
void tend_line();
// What the line holds is processed, a line at a time while no key is
// waiting: a key is read before the next line.
void poll_received();
void wait_line_quiet();
// Waits for a received byte: true and the byte, or false once the seconds
// have passed.
bool get_byte_timed(int seconds, uint8_t& byte);
// False when there is no line to send on (not opened, or hung up): the
// user is told, and the caller keeps the text. A secret goes to the line
// alone: it is not kept as the line sent last, not shown in the offline
// test nor by the local echo, and no echo of it is waited for. Where the
// line asks for it (a host that does not echo), the text sent shows as the
// user's own line (echo_sent_line).
bool send_line(TextView text, bool secret = false);
// False when the user pressed ESC, or when there is no line.
bool send_and_wait(TextView text);
// The line is open, connected and has not hung up.
bool line_usable();
// Whether there is a line to send on now; when there is none (or it is
// still being connected) the user is told, in the box.
bool line_to_send_on();
// A connection being made is given up (Esc): true when there was one. The
// user is told, and the line is then as one that could not be opened.
bool cancel_connecting();
// A handle-delimiter pattern as the menu and the own line show it: the
// word handle between its opening and closing characters ("無" for no
// opening character shows as a blank).
Text delimiter_label(TextView pattern);

// The host is asking for a secret: the command of the line has turned its
// terminal's echo off, or the line half received is a prompt for one. What
// is typed meanwhile is shown masked and kept nowhere.
bool host_asks_secret();
// last_sent(), the text sent last, is declared with the received text
// (chat/received.h), which reads it: the received text needs nothing else
// of the line, and does not include this header.

void line_reset();
