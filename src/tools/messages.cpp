// Message and member selection. The selection file, CHAT.MES and the menus
// arrive later; until then the lists stay empty.
#include "tools/messages.h"

MessageState messages;

void load_selection_file() {}
void load_history() {}
void save_history() {}
void select_member() {}
void select_message() {}
void register_message() {}
void select_history() {}
Text choose_member(TextView, int, int, bool) { return Text(); }

void messages_reset() { messages = MessageState{}; }
