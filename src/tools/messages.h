// Canned messages from the selection file, the registered messages of
// CHAT.MES, and member selection.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int SELECTION_MAX = 40;
constexpr int HISTORY_MAX = 60;
constexpr int ENTRY_WIDTH = 73;   // display columns kept of a line

struct MessageState {
    Field<73> selection_list[41];   // 1..40
    int selection_count = 0;
    int selection_last = 1;
    uint32_t selection_stamp = 0;   // date << 8 | time of the file last read; 0 none
    Field<73> history_list[61];     // 1..60, oldest first
    int history_count = 0;
    int history_last = 1;
    uint32_t history_stamp = 0;     // of CHAT.MES when last read or written
};
extern MessageState messages;

void load_selection_file();
void load_history();
void save_history();
void select_member();      // 24
void select_message();     // 26
void register_message();   // 27
void select_history();     // 28

// What a selection entry types: "%" a carriage return, "^" an escape, "\"
// the next character as it is; at most 80 bytes.
Text expand_escapes(TextView entry);
// A member's name as an address: "＞" and the name, with "さん" added when
// honorifics are on and the name carries none; empty for an empty name.
Text address_form(TextView name);

void messages_reset();
