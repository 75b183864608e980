// The member table: every speaker met in the conference, the two fixed
// entries in front, and the user IDs learned from the host's user list (the
// answer to /U). Functions 31 (ask for the user list) and 32 (put a member's
// ID into the input line) live here too.
#include "chat/members.h"

#include <algorithm>
#include <cstring>

#include "chat/line.h"
#include "chat/received.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/screen.h"
#include "screen/editor.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"
#include "screen/screen_save.h"

MemberState members;

namespace {

MemberState& m = members;

// The small prompt box of the user-list menu: its frame, and the longest
// command that can be typed into it.
constexpr int PROMPT_BOX_ROWS = 3;
constexpr int PROMPT_BOX_COLUMNS = 9;
constexpr int PROMPT_MAX = 6;

// A handle as the table holds it: at most 20 bytes, blank-padded to 20.
Field<MEMBER_HANDLE_BYTES> handle_field(TextView handle) {
    Field<MEMBER_HANDLE_BYTES> h;
    h.set(leading_bytes(handle, MEMBER_HANDLE_BYTES));
    std::memset(h.data + h.len, ' ', (size_t)(MEMBER_HANDLE_BYTES - h.len));
    h.len = MEMBER_HANDLE_BYTES;
    return h;
}

Text handle_form(TextView handle) { return handle_field(handle).str(); }

bool id_empty(int entry) {
    for (uint8_t b : m.member_ids[entry])
        if (b != 0) return false;
    return true;
}

void set_id(int entry, TextView id) {
    std::memset(m.member_ids[entry], 0, USER_ID_BYTES);
    std::memcpy(m.member_ids[entry], id.data(), std::min(id.size(), (size_t)USER_ID_BYTES));
}

TextView id_of(int entry) { return TextView((const char*)m.member_ids[entry], USER_ID_BYTES); }

// A user ID: eight single-byte characters, the last five a number such as
// the number reader takes ("NIF01111").
bool is_user_id(TextView word) {
    if (word.size() != (size_t)USER_ID_BYTES || char_count(word) != USER_ID_BYTES) return false;
    return number_from_text(word.substr(3)).ok;
}

// One entry line of the user list: two words (number and channel), the ID,
// then the handle, which may contain blanks.
void capture_entry(TextView line_text) {
    if (m.member_count >= MEMBER_MAX) {
        m.userlist_state = 0;
        return;
    }
    Text rest(line_text);
    take_word(rest);
    take_word(rest);
    const Text id = take_word(rest);
    if (!is_user_id(id)) {
        m.userlist_state = 0;
        return;
    }
    ++m.member_count;
    set_id(m.member_count, id);
    // The same cleaning as a speaker's handle gets, so that this member's
    // remarks later find this entry.
    m.member_handles[m.member_count].set(clean_handle(rest));
}

// The top-left corner of the prompt box's frame: three rows above where the
// function's menu opens, moved in as far as needed to stay on the screen.
struct BoxPlace {
    int top, left;
};
BoxPlace userlist_prompt_place() {
    const MenuPosition p = menu_position(F_USERLIST_MENU);
    return {std::clamp(p.row - PROMPT_BOX_ROWS, 1, scr::ROWS - PROMPT_BOX_ROWS),
            std::clamp(p.col, 1, scr::COLS - PROMPT_BOX_COLUMNS + 1)};
}

// The prompt box for a /U command of the user's own: starts as "/U ".
// Gives the text, or false when the user cancelled.
bool ask_userlist_command(Text& command) {
    const BoxPlace b = userlist_prompt_place();
    const bool fep_was_on = ime::is_on();
    if (environment_record.fep_control == 1) ime::switch_off();
    save_rows(b.top, PROMPT_BOX_ROWS);
    box_define(b.top + 1, b.left + 1, PROMPT_BOX_ROWS - 2, PROMPT_BOX_COLUMNS - 2);
    box_title("入力"_sj);
    box_title_attribute(title_attribute());
    box_clear_inside();
    box_draw();
    scr::set_cursor(b.top + 1, b.left + 1);
    const TextView initial = "/U ";
    PromptResult r = prompt_line(PROMPT_MAX, initial, initial);
    restore_rows();
    if (environment_record.fep_control == 1 && fep_was_on) ime::switch_on();
    command = r.text;
    return r.accepted;
}

void send_userlist_command(TextView command) {
    m.userlist_state = 1;
    m.id_last = 1;
    send_line(command);
}

// A handle not in the table yet takes the next entry; false when it was
// there already or the table is full.
bool enter_member(TextView handle) {
    if (m.member_count >= MEMBER_MAX) return false;
    const Field<MEMBER_HANDLE_BYTES> h = handle_field(handle);
    for (int i = 1; i <= m.member_count; ++i)
        if (m.member_handles[i].view() == h.view()) return false;
    m.member_handles[++m.member_count].set(h);
    return true;
}

}  // namespace

void add_member(TextView handle) {
    if (enter_member(handle) && environment_record.receive_bell == 2) scr::bell();
}

void reset_members() {
    for (auto& id : m.member_ids) std::memset(id, 0, USER_ID_BYTES);
    m.member_count = 0;
    m.member_last = 1;
    enter_member("皆さん"_sj);
    enter_member("ＡＬＬ"_sj);
    if (offline_test) {
        // IDs to try the ID menu with when no host is there.
        set_id(1, "NIF01111");
        set_id(2, "NIF02222");
    }
}

void capture_userlist(TextView line_text) {
    switch (m.userlist_state) {
    case 1: {
        Text rest(line_text);
        if (take_word(rest) == "◆該当するユーザーはいません◆"_sj) {
            m.userlist_state = 0;
            return;
        }
        take_word(rest);
        take_word(rest);
        if (take_word(rest) == "HANDLE") {
            m.userlist_state = 2;
            reset_members();
        }
        return;
    }
    case 2: capture_entry(line_text); return;
    default: return;
    }
}

void userlist_menu() {
    pointer_hide();
    discard_keys();
    const MenuPosition p = menu_position(F_USERLIST_MENU);
    const int choice = choice_menu("/U /U_1 /U_2 入力"_sj, "選択"_sj, p.row, p.col, 1);
    switch (choice) {
    case 1: send_userlist_command("/U"); break;
    case 2: send_userlist_command("/U 1"); break;
    case 3: send_userlist_command("/U 2"); break;
    case 4: {
        Text command;
        if (ask_userlist_command(command)) send_userlist_command(command);
        break;
    }
    default: break;
    }
}

void id_menu() {
    pointer_hide();
    discard_keys();
    bool any = false;
    for (int i = 1; i <= m.member_count && !any; ++i) any = !id_empty(i);
    if (!any) {
        message_box("ＩＤが登録されていません"_sj);
        return;
    }
    const MenuPosition p = menu_position(F_ID_MENU);
    TextView prefix;
    switch (choice_menu("/SEND /PROF IDのみ"_sj, "選択"_sj, p.row, p.col, 1)) {
    case 1: prefix = "/SEND "; break;
    case 2: prefix = "/PROF "; break;
    case 3: prefix = ""; break;
    default: return;
    }

    menu_begin("ＩＤ選択"_sj, p.row, p.col);
    std::memset(m.id_menu_map, 0, sizeof m.id_menu_map);
    for (int i = 1; i <= m.member_count; ++i) {
        if (id_empty(i)) continue;
        menu_add(Text(id_of(i)) + " " + handle_form(m.member_handles[i].view()));
        m.id_menu_map[menu.menu_count] = (uint8_t)i;
    }
    if (!menu_run(std::max(m.id_last, offline_test ? 1 : 0))) return;
    m.id_last = menu_choice();
    const int entry = m.id_menu_map[m.id_last];
    queue_typeahead(Text(prefix) + Text(id_of(entry)) + " ");
}

Text choose_member(TextView title, int row, int col, bool skip_fixed) {
    const int first = skip_fixed ? FIXED_MEMBERS + 1 : 1;
    const int count = members.member_count;
    if (count < first) return Text();
    menu_begin(title, row, col);
    for (int i = first; i <= count; ++i) menu_add(members.member_handles[i]);
    if (!menu_run(skip_fixed ? 1 : members.member_last)) return Text();
    const int index = menu_choice() + first - 1;
    if (index < first || index > count) return Text();
    if (!skip_fixed) members.member_last = index;
    return members.member_handles[index].str();
}

void members_reset() { members = MemberState{}; }
