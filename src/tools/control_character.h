// Keys that reach the host past the input line: a control character sent
// at once, as a terminal sends it (Ctrl+C, Ctrl+D, Esc ...), and a BREAK.
#pragma once
#include <cstdint>

// The control code the key after the control-character key stands for: a
// control key as it comes (Ctrl+C 03h, Esc 1Bh), a letter or one of
// @ [ \ ] ^ _ as its control (A and a 01h, @ 00h); -1 for any other key,
// which sends nothing.
int control_code_of(uint16_t key);

// Function 47: waits for the next key, telling so on the notice row, and
// sends the control character it stands for, alone and at once.
void send_control_character();
// Function 48: the line's BREAK, or a notice that the line has none.
void send_line_break();
