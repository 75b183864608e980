// Highlighting. The highlight table, the user's other names and their menu
// arrive later; until then no remark is highlighted.
#include "chat/highlight.h"

HighlightState highlight;

void load_aliases() {}
bool is_highlighted(TextView) { return false; }
int addressed_to_me(TextView) { return 0; }
void highlight_menu() {}

void highlight_reset() { highlight = HighlightState{}; }
