// Message and member selection: the canned messages of the selection file,
// the registered messages kept in CHAT.MES, and the member list, each put
// into the input line through the typeahead queue.
#include "tools/messages.h"

#include "chat/members.h"
#include "chat/windows.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "screen/editor.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"

MessageState messages;

namespace {

MessageState& m = messages;

constexpr int QUEUE_MAX = 80;

constexpr char CR = 13;
constexpr char ESC = 27;

Text history_file() { return join(environment_state.env_dir, "CHAT.MES").str(); }

// A line as it is kept: delimiters at its end removed, then its first 73
// display columns, without the blanks a tab at their end became. Empty when
// nothing is left to keep.
Text entry_text(TextView line) {
    const Text trimmed = trim_right(line);
    if (trimmed.empty()) return Text();
    return trim_right(fit_line(trimmed, ENTRY_WIDTH).piece);
}

// Appends a kept line; when the list is full the oldest goes.
void add_history(TextView entry) {
    if (m.history_count == HISTORY_MAX) {
        for (int i = 1; i < HISTORY_MAX; ++i) m.history_list[i] = m.history_list[i + 1];
    } else {
        ++m.history_count;
    }
    m.history_list[m.history_count].set(entry);
    m.history_last = m.history_count;
}

// True when s ends in suffix and the suffix starts on a character boundary
// of s (a trail byte followed by the suffix's bytes is no match).
bool ends_with_chars(TextView s, TextView suffix) {
    if (suffix.size() > s.size()) return false;
    const size_t at = s.size() - suffix.size();
    if (s.substr(at) != suffix) return false;
    size_t i = 0;
    while (i < at) i += char_len_at(s, i);
    return i == at;
}

bool carries_honorific(TextView name) {
    static const TextView suffixes[] = {
        "ちゃん"_sj, "ﾁｬﾝ"_sj, "さん"_sj, "くん"_sj, "さま"_sj, "はん"_sj,
        "ｻﾝ"_sj,     "ｸﾝ"_sj,  "ｻﾏ"_sj,  "君"_sj,   "様"_sj,   "殿"_sj,
    };
    for (TextView suffix : suffixes)
        if (ends_with_chars(name, suffix)) return true;
    return false;
}

// The list's menu with `last` selected; the chosen index, 0 when cancelled.
template <int N>
int choose_entry(const Field<N>* list, int count, int last, int function_number) {
    const MenuPosition at = menu_position(function_number);
    menu_begin("メッセージ選択"_sj, at.row, at.col);
    for (int i = 1; i <= count; ++i) menu_add(list[i]);
    if (!menu_run(last)) return 0;
    const int chosen = menu_choice();
    return chosen >= 1 && chosen <= count ? chosen : 0;
}

}  // namespace

Text expand_escapes(TextView entry) {
    Field<QUEUE_MAX> out;
    size_t i = 0;
    while (i < entry.size()) {
        uint16_t c = char_at(entry, i);
        i += char_len_at(entry, i);
        if (c == '%') {
            c = CR;
        } else if (c == '^') {
            c = ESC;
        } else if (c == '\\' && i < entry.size()) {
            // A backslash at the very end has nothing to quote and stands
            // for itself.
            c = char_at(entry, i);
            i += char_len_at(entry, i);
        }
        if (!out.append_char(c)) break;
    }
    return out.str();
}

Text address_form(TextView name) {
    const Text trimmed = trim_both(name);
    if (trimmed.empty()) return Text();
    Text address = Text("＞"_sj) + trimmed;
    if (address == "＞ＡＬＬ"_sj || environment_record.honorific == 0) return address;
    if (carries_honorific(trimmed)) return address;
    return address + Text("さん"_sj);
}

void load_selection_file() {
    TextView path = environment_record.selection_file;
    if (!path_ready_for_reading(path) || !work_open_for_reading(path)) {
        message_box("選択ファイルが読み出せません"_sj);
        return;
    }
    const uint32_t stamp = work_date_time();
    if (stamp == m.selection_stamp) {
        work_close();
        return;
    }
    m.selection_stamp = stamp;
    m.selection_count = 0;
    m.selection_last = 1;
    while (m.selection_count < SELECTION_MAX && work_read_next_line()) {
        const Text entry = entry_text(work_file.line);
        if (entry.empty()) continue;
        m.selection_list[++m.selection_count].set(entry);
    }
    work_close();
}

void load_history() {
    if (!work_open_for_reading(history_file())) return;
    const uint32_t stamp = work_date_time();
    if (stamp == m.history_stamp) {
        work_close();
        return;
    }
    m.history_stamp = stamp;
    m.history_count = 0;
    m.history_last = 1;
    while (work_read_next_line()) {
        const Text entry = entry_text(work_file.line);
        if (!entry.empty()) add_history(entry);
    }
    work_close();
}

void save_history() {
    if (m.history_count == 0) return;
    // Written whole or not at all: a write that fails leaves the old file.
    const Text path = history_file();
    if (!work_replace(path, false)) return;
    for (int i = 1; i <= m.history_count; ++i)
        if (!work_write_line(m.history_list[i])) {
            work_close();
            return;
        }
    if (!work_commit()) return;
    // The file's own date and time, so that the next load knows it as read.
    if (!work_open_for_reading(path)) return;
    m.history_stamp = work_date_time();
    work_close();
}

void select_member() {
    pointer_hide();
    discard_keys();
    const MenuPosition at = menu_position(F_SELECT_MEMBER);
    const Text handle = choose_member("メンバ選択"_sj, at.row, at.col, false);
    Text address = address_form(handle);
    if (address.empty()) return;
    // Holding CTRL while choosing turns the setting round for this once.
    const bool ctrl = ctrl_with_last_key();
    const int16_t send = environment_record.send_selected_member;
    if ((send == 0 && !ctrl) || (send == 1 && ctrl)) address += CR;
    queue_typeahead(address);
}

void select_message() {
    pointer_hide();
    discard_keys();
    if (m.selection_count == 0) return;
    const int chosen = choose_entry(m.selection_list, m.selection_count, m.selection_last, F_SELECT_MESSAGE);
    if (chosen == 0) return;
    m.selection_last = chosen;
    queue_typeahead(expand_escapes(m.selection_list[chosen]));
}

void register_message() {
    // A secret being typed is never kept.
    if (input_masked()) {
        scr::bell();
        return;
    }
    const Text entry = entry_text(current_line());
    if (entry.empty()) return;
    add_history(entry);
    status_flash("登録"_sj);
}

void select_history() {
    pointer_hide();
    discard_keys();
    if (m.history_count == 0) return;
    const int chosen = choose_entry(m.history_list, m.history_count, m.history_last, F_SELECT_HISTORY);
    if (chosen == 0) return;
    m.history_last = chosen;
    queue_typeahead(m.history_list[chosen]);
}

void messages_reset() { messages = MessageState{}; }
