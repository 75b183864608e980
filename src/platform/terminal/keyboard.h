// Keyboard service: key reading without waiting, the shift state, and the
// programming of the machine's keys.
//
// Key codes: control characters 0-31; function keys 1-20 as 8841h-8854h;
// the special keys 8855h-885Dh (only while the keys are programmed); every
// other code is a text character, a Shift-JIS double-byte one as one code.
#pragma once
#include <cstdint>

namespace kbd {

constexpr uint8_t SHIFT = 4;
constexpr uint8_t CTRL = 16;

constexpr uint16_t KEY_PF1 = 0x8841;    // PFn = 8840h + n, n = 1..20
constexpr uint16_t KEY_ROLLUP = 0x8855; // 前行
constexpr uint16_t KEY_ROLLDOWN = 0x8856;  // 次行
constexpr uint16_t KEY_HOME = 0x8858;
constexpr uint16_t KEY_CLS = 0x8859;
constexpr uint16_t KEY_INS = 0x885A;    // 挿入
constexpr uint16_t KEY_DEL = 0x885B;    // 削除
constexpr uint16_t KEY_DUP = 0x885C;
constexpr uint16_t KEY_EL = 0x885D;
constexpr uint16_t KEY_UP = 0x1E;
constexpr uint16_t KEY_DOWN = 0x1F;
constexpr uint16_t KEY_LEFT = 0x1D;
constexpr uint16_t KEY_RIGHT = 0x1C;
// The control keys the program reads as such.
constexpr uint16_t KEY_BS = 8;
constexpr uint16_t KEY_TAB = 9;
constexpr uint16_t KEY_CR = 13;
constexpr uint16_t KEY_ESC = 27;

// True when a key can be read now.
bool key_waiting();

// Takes the next key; 0 when none is waiting.
uint16_t read_key();

// Shift-state byte: SHIFT and CTRL bits. While a key is waiting, the
// modifiers it was pressed with count as held, so that a function key pressed
// with Shift is seen shifted by the pass that dispatches it. Once a key has
// been read, and until the next look for a key (key_waiting, wait_input),
// the keys behind it do not count: the modifiers belong to their key.
uint8_t shift_state();

// The SHIFT and CTRL bits the key read last was pressed with (0 for a
// pending key).
uint8_t last_key_modifiers();

// How many typed characters had no Shift-JIS form so far (they give no
// key), so that the user can be told.
int unheld_typed();

// Puts a key code where the next read_key delivers it before anything else
// (the mouse's label click uses this).
void push_pending_key(uint16_t code);

// Blocks until a key is waiting, the line has a received byte (when
// watch_line), or ms milliseconds pass; ms < 0 waits until the next whole
// second of the clock. Never spins.
void wait_input(int ms, bool watch_line);

// Keyboard programming: save the current assignments and give the function,
// cursor and special keys the program's codes; restore puts back what was
// saved. Before program_keys and after restore_keys the special keys deliver
// nothing special.
void program_keys_service();
void restore_keys_service();
bool keys_are_programmed();

}  // namespace kbd
