// The numbered functions as the input line runs them: each number goes to
// the module that implements it.
#include "app/key_definitions.h"
#include "chat/highlight.h"
#include "chat/members.h"
#include "chat/windows.h"
#include "screen/editor.h"
#include "tools/dialogs.h"
#include "tools/dos_command.h"
#include "tools/file_view.h"
#include "tools/messages.h"
#include "tools/search.h"

void run_numbered_function(int f) {
    switch (f) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7:
    case 8: case 9: case 10: case 11: case 12: case 13: case 46:
        editor_function(f);
        break;
    case 14: browse_and_view(); break;
    case 15: send_view_file(); break;
    case 16: view_to_start(); break;
    case 17: view_to_end(); break;
    case 18: view_line_back(); break;
    case 19: view_line_forward(); break;
    case 20: search_view(); break;
    case 21: copy_view_line(); break;
    case 22: close_upper_view(); break;
    case 23: highlight_menu(); break;
    case 24: select_member(); break;
    case 25: member_menu(); break;
    case 26: select_message(); break;
    case 27: register_message(); break;
    case 28: select_history(); break;
    case 29: show_help_file(); break;
    case 30: dos_command(); break;
    case 31: userlist_menu(); break;
    case 32: id_menu(); break;
    case 36: settings_dialog(); break;
    case 37: layout_single(); break;
    case 38: layout_split(7); break;
    case 39: layout_split(5); break;
    case 40: layout_split(3); break;
    case 41: layout_split(2); break;
    case 42: toggle_auto_window(); break;
    case 43: move_window_first(); break;
    case 44: window_menu(); break;
    case 45: exit_confirmation(); break;
    default: break;  // 33 to 35 do nothing
    }
}
