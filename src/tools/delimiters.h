// Handle-delimiter patterns: the list parsed from the environment record, the
// active pattern, and the menu that chooses it.
#pragma once
#include "foundation/text.h"

struct DelimiterState {
    Field<10> delimiter_patterns[11];   // 1..10
    int delimiter_count = 0;
};
extern DelimiterState delimiters;

// Parses a list; false when it is invalid (the patterns kept so far stay in
// *out when given).
bool parse_delimiter_list(TextView list, DelimiterState* out);
bool delimiter_list_valid(TextView list);
void init_delimiters();
void choose_delimiter(int row, int col);

void delimiters_reset();
