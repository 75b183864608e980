// The members met in the conference and the host's user list.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int MEMBER_MAX = 60;
constexpr int MEMBER_HANDLE_BYTES = 20;
constexpr int USER_ID_BYTES = 8;
constexpr int FIXED_MEMBERS = 2;   // "皆さん" and "ＡＬＬ" head the table

// Entries 1 to member_count are in use; after a reset entry 1 is "皆さん" and
// entry 2 "ＡＬＬ". Handles are blank-padded to 20 bytes; an ID of zero bytes
// is one not learned yet.
struct MemberState {
    Field<MEMBER_HANDLE_BYTES> member_handles[MEMBER_MAX + 1];   // 1..60
    uint8_t member_ids[MEMBER_MAX + 1][USER_ID_BYTES] = {};
    int member_count = 0;
    int member_last = 1;
    // 0 idle, 1 a /U was sent and the list's header is awaited, 2 entry
    // lines are read.
    int userlist_state = 0;
    int id_last = 1;                // the item chosen last in the ID menu
    uint8_t id_menu_map[81] = {};   // ID menu item -> member entry
};
extern MemberState members;

// A speaker: a new handle gets an entry (and the newcomer bell when so
// set); a full table takes nobody.
void add_member(TextView handle);
// The two fixed entries alone, no IDs (the offline test gives them IDs).
void reset_members();
// Every received line, before it is parsed: follows the host's user list.
void capture_userlist(TextView line_text);
void userlist_menu();   // 31: /U, /U 1, /U 2 or a /U command typed in
void id_menu();         // 32: /SEND, /PROF or the ID alone into the input line

// The pop-up of the members (without the two fixed entries when
// skip_fixed): the chosen member's handle (20 bytes) or empty.
Text choose_member(TextView title, int row, int col, bool skip_fixed);

void members_reset();
