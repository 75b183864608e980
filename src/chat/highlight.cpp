// Highlighting: the table of highlighted speakers, the user's other names,
// the highlight tests the received-text processor asks for, and function 23.
#include "chat/highlight.h"

#include "chat/members.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "platform/terminal/screen.h"
#include "screen/function_numbers.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"

// Keeps a table of speaker handles and a list of the user's other names in one shared state, and
// tests received text against them. The names are read from a file under run_flags.program_dir, so
// that directory must be set before load_aliases runs. The menu actions edit the handles in place,
// and the next test sees the change. The switch for remarks naming the user lives in
// environment_record instead.
HighlightState highlight;

namespace {

// Index of the first free slot, or -1 when the table is full.
int free_highlight_slot() {
    // Deleting leaves a gap that the next registration fills: with slots 0 to 2 in use, clearing 1
    // makes 1 the next slot given out.
    for (int i = 0; i < HIGHLIGHT_SLOTS; ++i)
        if (highlight.highlight_handles[i].empty()) return i;
    return -1;
}

// An empty name counts as not found, so a blank alias or an unset handle marks no remark.
bool contains(TextView remark, TextView name) {
    return !name.empty() && find_bytes(remark, name) != TextView::npos;
}

}  // namespace

void load_aliases() {
    for (auto& alias : highlight.my_aliases) alias.clear();
    highlight.my_alias_count = 0;
    if (!work_open_for_reading(join(run_flags.program_dir, "HANDLE.TXT"))) return;
    while (highlight.my_alias_count < ALIAS_MAX && work_read_next_line()) {
        // The line's CR goes with the other control characters.
        highlight.my_aliases[highlight.my_alias_count].set(fit_line(work_file.line.view(), ALIAS_COLUMNS).piece);
        // A blank line in the file also uses up one of the ALIAS_MAX places.
        ++highlight.my_alias_count;
    }
    work_close();
}

// The comparison is byte for byte, padding included: a handle with its trailing blanks trimmed
// would not match its padded entry.
bool is_highlighted(TextView handle) {
    if (handle.empty()) return false;
    for (const auto& h : highlight.highlight_handles)
        if (!h.empty() && h.view() == handle) return true;
    return false;
}

int addressed_to_me(TextView remark) {
    if (environment_record.highlight_to_me == 0) return 0;
    // Padding blanks after the user's handle would rarely occur in a remark, so they are cut
    // before the search.
    if (contains(remark, trimmed_right(my_handle.view()))) return 2;
    for (int i = 0; i < highlight.my_alias_count && i < ALIAS_MAX; ++i)
        if (contains(remark, highlight.my_aliases[i].view())) return 2;
    return 0;
}

bool store_highlight(TextView handle) {
    if (is_highlighted(handle)) return true;
    const int slot = free_highlight_slot();
    if (slot < 0) return false;
    return highlight.highlight_handles[slot].set(handle);
}

void register_highlight() {
    // A full table is refused before a member is chosen, even if that member is already
    // registered.
    if (free_highlight_slot() < 0) {
        message_box("登録数限界です"_sj);
        return;
    }
    if (members.member_count <= FIXED_MEMBERS) {
        scr::bell();
        return;
    }
    const MenuPosition at = menu_position(F_HIGHLIGHT_MENU);
    const Text handle = choose_member("強調表示登録"_sj, at.row, at.col, true);
    if (handle.empty()) return;
    if (store_highlight(handle)) status_flash("登録"_sj);
    else message_box("登録数限界です"_sj);
}

void delete_highlight() {
    // Maps menu items, counted from 1, to slots, since empty slots are not listed: with slots 0
    // and 3 in use, item 2 clears slot 3.
    int item_slot[HIGHLIGHT_SLOTS + 1] = {};
    int items = 0;
    const MenuPosition at = menu_position(F_HIGHLIGHT_MENU);
    menu_begin("強調表示削除"_sj, at.row, at.col);
    for (int i = 0; i < HIGHLIGHT_SLOTS; ++i) {
        if (highlight.highlight_handles[i].empty()) continue;
        menu_add(highlight.highlight_handles[i].view());
        item_slot[++items] = i;
    }
    if (items == 0) {
        scr::bell();
        return;
    }
    if (!menu_run(1)) return;
    const int k = menu_choice();
    if (k < 1 || k > items) return;
    highlight.highlight_handles[item_slot[k]].clear();
    status_flash("削除"_sj);
}

void clear_highlights() {
    const MenuPosition at = menu_position(F_HIGHLIGHT_MENU);
    if (choice_menu("クリアしない クリア_する"_sj, "全ハンドル"_sj, at.row, at.col, 1) != 2) return;
    for (auto& h : highlight.highlight_handles) h.clear();
}

void set_highlight_to_me() {
    const MenuPosition at = menu_position(F_HIGHLIGHT_MENU);
    // The setting is 0 or 1 and the choices 1 or 2, hence the shift by one each way; another
    // result leaves the setting alone.
    const int k = choice_menu("強調しない 強調_する"_sj, "自分宛発言"_sj, at.row, at.col,
                              environment_record.highlight_to_me + 1);
    if (k == 1 || k == 2) environment_record.highlight_to_me = (int16_t)(k - 1);
}

void highlight_menu() {
    pointer_hide();
    discard_keys();
    int last = 1;
    for (;;) {
        const MenuPosition at = menu_position(F_HIGHLIGHT_MENU);
        const int k = choice_menu("_登__録 _削__除 _クリア _自分宛"_sj, "強調表示"_sj, at.row, at.col, last);
        if (k < 1 || k > 4) return;
        // The menu reopens on the action used last.
        last = k;
        switch (k) {
        case 1: register_highlight(); break;
        case 2: delete_highlight(); break;
        case 3: clear_highlights(); break;
        case 4: set_highlight_to_me(); break;
        }
    }
}

void highlight_reset() { highlight = HighlightState{}; }
