// The main loop and the wait for a key under it. The loop shows the prompt,
// lets the user edit one input line and hands the line to send_line; the
// key wait keeps the rest of the program going while no key is there.
#pragma once

// Runs input cycles until exit_requested is set.
void main_loop();

// The key wait: runs the pointer, shift state, mouse, the received text,
// the unfinished line and the clock until a key is there, then gives it to
// the dispatch. Blocks in the keyboard's wait between passes; an outside
// stop request sets exit_requested and ends the wait. The input line and
// every prompt box wait here (the editor through its hook).
void key_wait();
