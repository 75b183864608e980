// The key reader: what the typeahead queue holds comes first, one character
// (a double-byte character as one key) per read, then the keyboard.
#include "screen/key_reader.h"

#include "foundation/sjis_literal.h"
#include "platform/terminal/keyboard.h"
#include "screen/layout.h"

KeyReaderState key_reader;

void queue_typeahead(TextView text) { typeahead_queue.set(text); }

// A character typed that Shift-JIS has no form of (an emoji, a rare kanji)
// never becomes a key: the user is told once for those typed since the
// last look, as the line tells of what its code cannot hold.
void tell_unheld_typed() {
    const int unheld = kbd::unheld_typed();
    if (unheld == key_reader.unheld_told) return;
    key_reader.unheld_told = unheld;
    status_flash("Shift-JIS に無い文字は入力できません"_sj);
}

bool key_available() {
    if (!typeahead_queue.empty()) return true;
    const bool waiting = kbd::key_waiting();
    tell_unheld_typed();
    return waiting;
}

uint16_t read_key() {
    if (!typeahead_queue.empty()) {
        Text rest = typeahead_queue.str();
        last_key = take_first_char(rest);
        typeahead_queue.set(rest);
        key_reader.last_key_shift = 0;
        return last_key;
    }
    last_key = kbd::read_key();
    // The modifiers come with the key: never those of a key behind it.
    key_reader.last_key_shift = (uint8_t)(kbd::shift_state() | kbd::last_key_modifiers());
    return last_key;
}

bool ctrl_with_last_key() { return ((key_reader.last_key_shift | kbd::shift_state()) & kbd::CTRL) != 0; }
bool shift_with_last_key() { return ((key_reader.last_key_shift | kbd::shift_state()) & kbd::SHIFT) != 0; }

void drop_pending_keys() {
    typeahead_queue.clear();
    int empty_polls = 0;
    while (empty_polls < 4) {
        if (kbd::key_waiting()) {
            kbd::read_key();
            empty_polls = 0;
        } else {
            ++empty_polls;
        }
    }
}

void key_reader_reset() { key_reader = KeyReaderState{}; }
