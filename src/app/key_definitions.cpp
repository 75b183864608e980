// CHAT3.KEY into the slot table, and the dispatch of non-text keys to the
// slots' functions under the three key modes.
#include "app/key_definitions.h"

#include "app/environment.h"
#include "app/functions.h"
#include "app/startup.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "platform/dos.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/editor.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/pointer.h"

namespace {

constexpr int SPECIAL_FIRST_SLOT = 21;   // codes 8855h..885Dh
constexpr int CONTROL_BASE = 30;         // slot = control code + 30
constexpr int PREFIX_BASE[3] = {62, 94, 126};
constexpr int LABEL_WIDTH = 6;
constexpr int PREFIX_WAIT_MS = 5000;
constexpr int KEY_NAME_MAX = 10;

// The names of slots 21 to 29, by their first two letters.
constexpr const char* SPECIAL_NAMES[9] = {"UP", "DO", "HE", "HO", "CL", "IN", "DE", "DU", "EN"};

// The whole line as the user wrote it, for the error message. Control
// bytes are shown as "?" so that the console receives no control sequences.
Text line_for_message(TextView line) {
    Text shown(line);
    while (!shown.empty() && (shown.back() == '\r' || shown.back() == '\n')) shown.pop_back();
    for (size_t i = 0; i < shown.size(); i += char_len_at(shown, i))
        if (char_len_at(shown, i) == 1 && ((uint8_t)shown[i] < 0x20 || shown[i] == 0x7F)) shown[i] = '?';
    return shown;
}

[[noreturn]] void line_in_error(TextView line) {
    abort_with_message(line_for_message(line) + Text("：キー定義に誤りがあります。"_sj));
}

// The first KEY_NAME_MAX bytes of a word, never splitting a character.
Text key_name_of(TextView word) {
    size_t end = 0;
    while (end < word.size()) {
        size_t n = char_len_at(word, end);
        if (end + n > (size_t)KEY_NAME_MAX) break;
        end += n;
    }
    return upper_cased(word.substr(0, end));
}

// The label text, cut to six bytes character by character and centred.
Field<6> centred_label(TextView word) {
    Field<6> taken;
    if (word.empty() || word[0] != ';')
        for (size_t i = 0; i < word.size(); i += char_len_at(word, i)) taken.append_char(char_at(word, i));
    Text label((LABEL_WIDTH - taken.size()) / 2, ' ');
    label += taken.str();
    label.resize(LABEL_WIDTH, ' ');
    Field<6> out;
    out.set(label);
    return out;
}

// The prefix entry of a control code, taking a free one for a new prefix
// key; -1 when all three belong to other keys.
int prefix_entry_for(uint16_t code) {
    for (int e = 0; e < 3; ++e)
        if (prefix_keys[e] == code) return e;
    for (int e = 0; e < 3; ++e)
        if (prefix_keys[e] == 0) {
            prefix_keys[e] = code;
            return e;
        }
    return -1;
}

int prefix_entry_of(uint16_t code) {
    for (int e = 0; e < 3; ++e)
        if (code != 0 && prefix_keys[e] == code) return e;
    return -1;
}

// The slot a key name stands for, or 0 when the name is in error. A
// two-key name makes its first key a prefix key.
int slot_of_name(TextView name) {
    if (name.empty()) return 0;
    if (name[0] == 'F') {
        Number n = number_from_text(name.substr(1));
        return n.ok && n.value >= 1 && n.value <= 20 ? (int)n.value : 0;
    }
    if (name[0] == '^') {
        Text rest(name.substr(1));
        if (rest.empty()) return 0;
        uint16_t c1 = take_first_char(rest);
        int first = letter_index(c1);
        if (rest.empty()) {
            int slot = first + CONTROL_BASE;
            return key_table[slot] == 0 ? slot : 0;
        }
        int second = letter_index(first_char(rest));
        if (second == 0 || first == 0) return 0;
        int own_slot = first + CONTROL_BASE;
        if ((key_table[own_slot] & KEY_FUNCTION_BITS) != 0) return 0;
        int e = prefix_entry_for((uint16_t)first);
        if (e < 0) return 0;
        key_table[own_slot] = KEY_PREFIX_MARK;
        return PREFIX_BASE[e] + second;
    }
    if (name.size() >= 2)
        for (int i = 0; i < 9; ++i)
            if (name.substr(0, 2) == SPECIAL_NAMES[i]) return SPECIAL_FIRST_SLOT + i;
    return 0;
}

void define_key_line(TextView line) {
    Text rest = trim_left(line);
    if (rest.empty() || rest[0] == ';') return;
    Text name = key_name_of(take_word(rest));
    Text number_word = take_word(rest);
    Text label_word = take_word(rest);
    Number number = number_from_text(number_word);
    if (number.ok && number.value < 0) line_in_error(line);
    int function = number.ok && number.value <= F_LAST ? (int)number.value : 0;
    int slot = slot_of_name(name);
    if (slot == 0) line_in_error(line);
    key_table[slot] = (uint8_t)function;
    if (slot <= 20) key_labels[slot] = centred_label(label_word);
}

bool exit_is_bound() {
    for (int slot = 1; slot <= KEY_SLOTS; ++slot)
        if ((key_table[slot] & KEY_FUNCTION_BITS) == F_EXIT) return true;
    return false;
}

// Waits up to five seconds for the key after a prefix key; the key that
// came is the last key, 0 when none came.
void wait_second_key() {
    last_key = 0;
    long long deadline = dos::ticks_ms() + PREFIX_WAIT_MS;
    for (;;) {
        if (key_available()) {
            read_key();
            return;
        }
        long long left = deadline - dos::ticks_ms();
        if (left <= 0) return;
        kbd::wait_input((int)left, false);
    }
}

int dispatch_prefix(int entry, uint16_t code) {
    // Prompt boxes and menus have the front end off already and keep it so.
    bool fep = environment_record.fep_control == 1 && key_mode == 0;
    if (fep) ime::switch_off();
    scr::SavedRow row;
    scr::save_row(23, row);
    int cursor_row = scr::cursor_row(), cursor_col = scr::cursor_col();
    scr::set_cursor(23, 1);
    scr::put_char('^');
    scr::put_char((uint16_t)(code + 64));
    wait_second_key();
    scr::restore_row(23, row);
    scr::set_cursor(cursor_row, cursor_col);
    if (fep) ime::switch_on();
    int n = letter_index(last_key);
    if (n == 0) return 0;
    return run_function(PREFIX_BASE[entry] + n);
}

// Function numbers with a meaning inside a pop-up menu.
bool menu_meaning(int f) {
    return f == F_CURSOR_RIGHT || f == F_CURSOR_LEFT || f == F_ROW_UP || f == F_ROW_DOWN || f == F_ENTER ||
           f == F_UNDO;
}

}  // namespace

void load_key_definitions() {
    const Joined& path = join(run_flags.program_dir, "CHAT3.KEY");
    if (!work_open_for_reading(path)) abort_with_message("キー定義ファイルが有りません。"_sj);
    while (work_read_next_line()) {
        Text line = work_file.line.str();
        define_key_line(line);
    }
    work_close();
    if (!exit_is_bound()) abort_with_message("終了（機能４５）を割り付けてください。"_sj);
}

int dispatch_key() {
    uint16_t k = last_key;
    if (k == 0) return 0;
    if (k < 32) {
        int e = prefix_entry_of(k);
        if (e >= 0) return dispatch_prefix(e, k);
        return run_function(k + CONTROL_BASE);
    }
    if (k >= kbd::KEY_PF1 && k <= kbd::KEY_PF1 + 19) {
        int n = k - (kbd::KEY_PF1 - 1);
        if (shifted) n += 10;
        if (n > 20) return 0;
        return run_function(n);
    }
    if (k >= kbd::KEY_ROLLUP && k <= kbd::KEY_EL) return run_function(k - kbd::KEY_ROLLUP + SPECIAL_FIRST_SLOT);
    return 0;
}

int run_function(int slot) {
    if (slot < 1 || slot > KEY_SLOTS) return 0;
    int f = key_table[slot] & KEY_FUNCTION_BITS;
    if (f == 0) return 0;
    int menu_request = 0;
    switch (key_mode) {
    case 0:
        run_numbered_function(f);
        break;
    case 1:
        if (f == F_SWAP_LINES || (f >= F_CURSOR_RIGHT && f <= F_ESCAPE && f != F_ROW_UP && f != F_ROW_DOWN))
            editor_function(f);
        break;
    case 2:
        if (menu_meaning(f)) menu_request = f;
        break;
    default:
        break;
    }
    last_key = 0;
    return menu_request;
}
