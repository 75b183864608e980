/*
 * Holds the key definitions and searches their slots.
 */
#include "screen/key_table.h"

KeyDefinitions key_definitions;

int letter_index(uint16_t c) { return c < 128 ? (c & 0x1F) : 0; }

int function_key_of(int f) {
    // Function 0 finds nothing: unset slots hold 0 and would match.
    for (int i = 1; i <= 20; ++i)
        if (f != 0 && (key_table[i] & KEY_FUNCTION_BITS) == f) return i;
    return 0;
}

void key_definitions_reset() { key_definitions = KeyDefinitions{}; }
