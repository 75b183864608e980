// The state of the program's hold on the terminal, shared by the posix
// modules.
#pragma once

namespace px {

enum class Screen {
    off,      // not started, or given back
    held,     // the alternate screen shows the cell model
    lent,     // a command runs with the terminal as the user had it
    console,  // after a command: the user's screen with its console text,
              // keys read raw; the cell model comes back at the next change
              // or after the next key
};
Screen screen();

// Shows the cell model when 30 ms have passed since the last frame; keeps
// the screen alive while a flood of input keeps the loop from waiting.
void maybe_present();
// A key was read: the next maybe_present() shows its effect at once.
void note_key_read();
// Acts on the signals that came in (resize, suspend, hang-up).
void service_signals();

// run_command: the terminal to the user and back.
void lend_terminal();
void take_back_terminal();
// A key was read while the console screen stood.
void note_console_key();

// The line wants (or no longer wants) the mouse modes resent: called by the
// mouse service when it starts or stops.
void apply_mouse_modes();

// The process's arguments, kept by plat::init for the command tail.
void record_arguments(int argc, char** argv);

}  // namespace px
