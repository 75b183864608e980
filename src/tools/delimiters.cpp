// Handle-delimiter patterns: the blank-separated list of the environment
// record parsed into the pattern slots, the active pattern, and the menu
// that chooses it.
#include "tools/delimiters.h"

#include "chat/line.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "screen/menu.h"

DelimiterState delimiters;

namespace {

constexpr int PATTERN_MAX = 10;
constexpr int PATTERN_BYTES = 10;

bool valid_index(int index, int count) { return index >= 1 && index <= count; }

}  // namespace

bool parse_delimiter_list(TextView list, DelimiterState* out) {
    DelimiterState parsed;
    bool valid = true;
    size_t i = 0;
    while (i < list.size()) {
        if (is_blank(char_at(list, i))) {
            i += char_len_at(list, i);
            continue;
        }
        size_t start = i;
        while (i < list.size() && !is_blank(char_at(list, i))) i += char_len_at(list, i);
        TextView pattern = list.substr(start, i - start);
        if (parsed.delimiter_count == PATTERN_MAX || pattern.size() > (size_t)PATTERN_BYTES) {
            valid = false;
            break;
        }
        // A pattern that ends the list needs its closing character and at
        // least one more.
        if (i == list.size() && char_count(pattern) < 2) {
            valid = false;
            break;
        }
        parsed.delimiter_patterns[++parsed.delimiter_count].set(pattern);
    }
    if (out) *out = parsed;
    return valid;
}

bool delimiter_list_valid(TextView list) { return parse_delimiter_list(list, nullptr); }

void init_delimiters() {
    parse_delimiter_list(environment_record.handle_delimiters, &delimiters);
    // Slots beyond the patterns are empty; an index naming no slot at all
    // (a damaged CHAT.ENV) gives no pattern either.
    int index = environment_record.delimiter_index;
    if (valid_index(index, PATTERN_MAX)) environment_record.active_delimiter.set(delimiters.delimiter_patterns[index]);
    else environment_record.active_delimiter.clear();
}


void choose_delimiter(int row, int col) {
    const int count = delimiters.delimiter_count;
    if (count == 0) return;
    menu_begin("ハンドル区切り選択"_sj, row, col);
    for (int i = 1; i <= count; ++i) menu_add(delimiter_label(delimiters.delimiter_patterns[i]));
    const int current = environment_record.delimiter_index;
    if (!menu_run(valid_index(current, count) ? current : 0)) return;
    const int chosen = menu_choice();
    if (!valid_index(chosen, count)) return;
    environment_record.delimiter_index = (int16_t)chosen;
    environment_record.active_delimiter.set(delimiters.delimiter_patterns[chosen]);
}

void delimiters_reset() { delimiters = DelimiterState{}; }
