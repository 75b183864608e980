// Highlighting: remarks of chosen speakers (green) and remarks that name the
// user (yellow), the user's other names from HANDLE.TXT, and the menu that
// edits the table.
#pragma once
#include "foundation/text.h"

constexpr int HIGHLIGHT_SLOTS = 10;
constexpr int ALIAS_MAX = 10;
constexpr int ALIAS_COLUMNS = 20;

struct HighlightState {
    // Handles byte for byte as the member table holds them (blank-padded to
    // 20 bytes); an empty entry is a free slot.
    Field<20> highlight_handles[HIGHLIGHT_SLOTS];
    Field<20> my_aliases[ALIAS_MAX];
    int my_alias_count = 0;
};
extern HighlightState highlight;

// Reads the first lines of HANDLE.TXT in the program directory, each cut to
// 20 columns. A missing file leaves no aliases.
void load_aliases();
// True when the 20-byte handle is one of the registered ones.
bool is_highlighted(TextView handle);
// 2 when the remark names the user (and that is to be shown), else 0.
int addressed_to_me(TextView remark);
void highlight_menu();   // 23

// The actions of the menu.
void register_highlight();
void delete_highlight();
void clear_highlights();
void set_highlight_to_me();
// Puts a handle into the first free slot; a handle already registered keeps
// its slot. False when the table is full.
bool store_highlight(TextView handle);

void highlight_reset();
