// The member table. The user-list capture and the ID menus arrive later;
// until then they do nothing.
#include "chat/members.h"

#include "app/command_line.h"
#include "app/environment.h"
#include "foundation/sjis_literal.h"
#include "platform/screen.h"

MemberState members;

void add_member(TextView handle) {
    if (members.member_count >= MEMBER_MAX) return;
    Text h(handle.substr(0, 20));
    h.resize(20, ' ');
    for (int i = 1; i <= members.member_count; ++i)
        if (members.member_handles[i].view() == TextView(h)) return;
    if (environment_record.receive_bell == 2) scr::bell();
    members.member_handles[++members.member_count].set(h);
}

void reset_members() {
    for (auto& id : members.member_ids)
        for (auto& b : id) b = 0;
    members.member_count = 0;
    members.member_last = 1;
    int16_t bell = environment_record.receive_bell;
    environment_record.receive_bell = 0;
    add_member("皆さん"_sj);
    add_member("ＡＬＬ"_sj);
    environment_record.receive_bell = bell;
}

void capture_userlist(TextView) {}
void userlist_menu() {}
void id_menu() {}

void members_reset() { members = MemberState{}; }
