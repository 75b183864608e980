// Highlighting: remarks of chosen speakers and remarks addressed to the user.
#pragma once
#include "foundation/text.h"

struct HighlightState {
    Field<20> highlight_handles[10];
    Field<20> my_aliases[10];
    int my_alias_count = 0;
};
extern HighlightState highlight;

void load_aliases();
bool is_highlighted(TextView handle);
int addressed_to_me(TextView remark);
void highlight_menu();   // 23

void highlight_reset();
