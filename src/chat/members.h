// The members met in the conference and the host's user list.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int MEMBER_MAX = 60;

struct MemberState {
    Field<20> member_handles[MEMBER_MAX + 1];   // 1..60
    uint8_t member_ids[MEMBER_MAX + 1][8] = {};
    int member_count = 0;
    int member_last = 1;
    int userlist_state = 0;
    int id_last = 1;
    uint8_t id_menu_map[81] = {};
};
extern MemberState members;

void add_member(TextView handle);
void reset_members();
void capture_userlist(TextView line_text);
void userlist_menu();   // 31
void id_menu();         // 32

void members_reset();
