// The key reader under the editor: delivers what the typeahead queue holds
// before the keyboard, and keeps the last key read for the dispatch.
#pragma once
#include <cstdint>

#include "foundation/text.h"

struct KeyReaderState {
    Field<80> typeahead_queue;
    uint16_t last_key = 0;
    // The shift-state byte as it stood when last_key was read (0 for a key
    // from the typeahead queue).
    uint8_t last_key_shift = 0;
    int unheld_told = 0;   // typed characters without a Shift-JIS form the user has been told of
};
extern KeyReaderState key_reader;

inline Field<80>& typeahead_queue = key_reader.typeahead_queue;
inline uint16_t& last_key = key_reader.last_key;

// Replaces the queue's content (a text longer than 80 bytes is not stored).
void queue_typeahead(TextView text);
bool key_available();
// Takes the next key (typeahead first) into last_key and returns it; 0 when
// none is waiting.
uint16_t read_key();
// True when CTRL was held with the last key read, or is held now.
bool ctrl_with_last_key();
// The same for SHIFT.
bool shift_with_last_key();
// Empties the typeahead queue, then reads and drops keys until four polls
// in a row find none.
void drop_pending_keys();

void key_reader_reset();
