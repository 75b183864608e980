// The numbered functions as the input line runs them: each number goes to
// the module that implements it.
#include "app/functions.h"

#include "app/line_session.h"
#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/members.h"
#include "chat/windows.h"
#include "screen/editor.h"
#include "screen/function_numbers.h"
#include "tools/control_character.h"
#include "tools/dialogs.h"
#include "tools/dos_command.h"
#include "tools/file_view.h"
#include "tools/messages.h"
#include "tools/search.h"

void run_numbered_function(int f) {
    // Esc gives up a connection being made, a secret the login script asks
    // for or a reconnect's count down first; what was typed meanwhile stays
    // in the input line.
    if (f == F_ESCAPE && session_escape()) return;
    switch (f) {
    case F_CURSOR_RIGHT: case F_CURSOR_LEFT: case F_ROW_UP: case F_ROW_DOWN: case F_ENTER:
    case F_DELETE: case F_LINE_START: case F_LINE_END: case F_DELETE_TO_END:
    case F_DELETE_TO_START: case F_CLEAR_LINE: case F_UNDO: case F_ESCAPE: case F_SWAP_LINES:
        editor_function(f);
        break;
    case F_BROWSE: browse_and_view(); break;
    case F_SEND_VIEW_FILE: send_view_file(); break;
    case F_VIEW_TO_START: view_to_start(); break;
    case F_VIEW_TO_END: view_to_end(); break;
    case F_VIEW_LINE_BACK: view_line_back(); break;
    case F_VIEW_LINE_FORWARD: view_line_forward(); break;
    case F_SEARCH_VIEW: search_view(); break;
    case F_COPY_VIEW_LINE: copy_view_line(); break;
    case F_CLOSE_UPPER_VIEW: close_upper_view(); break;
    case F_HIGHLIGHT_MENU: highlight_menu(); break;
    case F_SELECT_MEMBER: select_member(); break;
    case F_MEMBER_MENU: member_menu(); break;
    case F_SELECT_MESSAGE: select_message(); break;
    case F_REGISTER_MESSAGE: register_message(); break;
    case F_SELECT_HISTORY: select_history(); break;
    case F_HELP_FILE: show_help_file(); break;
    case F_DOS_COMMAND: dos_command(); break;
    case F_USERLIST_MENU: userlist_menu(); break;
    case F_ID_MENU: id_menu(); break;
    case F_SETTINGS: settings_dialog(); break;
    case F_SINGLE: layout_single(); break;
    case F_SPLIT_SEVEN: layout_split(7); break;
    case F_SPLIT_FIVE: layout_split(5); break;
    case F_SPLIT_THREE: layout_split(3); break;
    case F_SPLIT_TWO: layout_split(2); break;
    case F_AUTO_WINDOW: toggle_auto_window(); break;
    case F_MOVE_FIRST: move_window_first(); break;
    case F_WINDOW_MENU: window_menu(); break;
    case F_EXIT: exit_confirmation(); break;
    case F_RECONNECT: session_reconnect_now(); break;
    case F_CONTROL_CHARACTER: send_control_character(); break;
    case F_BREAK: send_line_break(); break;
    default: break;  // 33 to 35 do nothing
    }
}
