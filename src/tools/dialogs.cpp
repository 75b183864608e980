// The settings, member and exit dialogs, made of pop-up menus.
#include "tools/dialogs.h"

#include "app/startup.h"
#include "chat/menu.h"
#include "chat/pointer.h"
#include "foundation/sjis_literal.h"
#include "platform/screen.h"

// The settings dialog and the member menu arrive later; until then their
// keys only ring the bell.
void settings_dialog() { scr::bell(); }
void member_menu() { scr::bell(); }

void exit_confirmation() {
    pointer_hide();
    discard_keys();
    MenuPosition at = menu_position(45);
    int chosen = choice_menu("終了しない 終了_する"_sj, "確　認"_sj, at.row, at.col, 1);
    startup.exit_requested = chosen == 2;
}
