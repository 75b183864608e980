// Canned messages from the selection file, the registered messages of
// CHAT.MES, and member selection.
#pragma once
#include <cstdint>

#include "foundation/text.h"

struct MessageState {
    Field<73> selection_list[41];
    int selection_count = 0;
    int selection_last = 1;
    uint32_t selection_stamp = 0;
    Field<73> history_list[61];
    int history_count = 0;
    int history_last = 1;
    uint32_t history_stamp = 0;
};
extern MessageState messages;

void load_selection_file();
void load_history();
void save_history();
void select_member();      // 24
void select_message();     // 26
void register_message();   // 27
void select_history();     // 28
// The chosen member's handle (20 bytes) or empty.
Text choose_member(TextView title, int row, int col, bool skip_fixed);

void messages_reset();
