// The key table: the function number of every key slot, the prefix keys, the
// function-key labels and the key mode the dispatch works under. CHAT3.KEY
// fills it (app); the input line, the labels and the menu read it.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int KEY_SLOTS = 158;
// A slot holds a function number; the top bit marks the control key of a
// prefix key.
constexpr uint8_t KEY_PREFIX_MARK = 0x80;
constexpr uint8_t KEY_FUNCTION_BITS = 0x7F;

struct KeyDefinitions {
    uint8_t key_table[KEY_SLOTS + 1] = {};   // slots 1..158
    uint16_t prefix_keys[3] = {};
    Field<6> key_labels[22];                  // 1..21
    int key_mode = 0;                         // 0 input line, 1 prompt box, 2 menu
};
extern KeyDefinitions key_definitions;

inline auto& key_table = key_definitions.key_table;
inline auto& prefix_keys = key_definitions.prefix_keys;
inline auto& key_labels = key_definitions.key_labels;
inline int& key_mode = key_definitions.key_mode;

// c AND 1Fh below 128, else 0: the slot index of "^" names and of the key
// after a prefix key ("A", "a" and control code 1 all give 1).
int letter_index(uint16_t c);

// The first function key 1..20 whose slot holds function f, 0 when none.
int function_key_of(int f);

void key_definitions_reset();
