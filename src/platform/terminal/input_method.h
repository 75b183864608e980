// Input-method front end: switched on while the input line waits for text,
// off while menus and prompts are open.
#pragma once

namespace ime {

void switch_on();
void switch_off();
bool is_on();

}  // namespace ime
