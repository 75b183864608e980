// The settings, member and exit dialogs, made of pop-up menus. Each menu
// opens at the label of the key bound to its function; the settings dialog
// and the member menu stay open until cancelled, on the item chosen last.
#include "tools/dialogs.h"

#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/line/serial.h"
#include "screen/function_numbers.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/pointer.h"
#include "tools/delimiters.h"
#include "tools/file_select.h"
#include "tools/messages.h"

namespace {

constexpr int LINE_SPEEDS[] = {0, 1200, 2400, 4800, 9600};   // items 1 to 5

// The menu opens on the field's value (value plus one; item 1 for a value
// outside the list). A choice stores the index minus one; cancelling keeps
// the field. True when something was chosen.
bool choose_value(TextView items, TextView title, MenuPosition at, int16_t& field, int count) {
    int initial = field >= 0 && field < count ? field + 1 : 1;
    int chosen = choice_menu(items, title, at.row, at.col, initial);
    if (chosen == 0) return false;
    field = (int16_t)(chosen - 1);
    return true;
}

void change_log_path() {
    EnvironmentRecord& env = environment_record;
    AskResult r = ask_path("記録ファイルパス名"_sj, env.log_path);
    if (!r.accepted) return;
    // The open file lives under the old path: it is closed before the path
    // changes, so that closing checks the drive the file is on.
    close_log();
    env.log_path.set(r.text);
    open_log(false);
}

void change_selection_file() {
    EnvironmentRecord& env = environment_record;
    AskResult r = ask_file_name("選択ファイル名"_sj, env.selection_file, ".SEL");
    if (!r.accepted) return;
    env.selection_file.set(r.text);
    messages.selection_stamp = 0;   // read it even when it has not changed
    load_selection_file();
}

void change_mouse(MenuPosition at) {
    int16_t value = environment_record.use_mouse;
    if (!choose_value("使用しない 使用_する"_sj, "マウス"_sj, at, value, 2)) return;
    status_message("設定中"_sj);
    pointer_hide();
    mouse_stop();
    environment_record.use_mouse = value;
    mouse_init();
    status_remove();
}

int speed_item(int speed) {
    for (int i = 1; i < 5; ++i)
        if (LINE_SPEEDS[i] == speed) return i + 1;
    return 1;
}

void change_line_speed(MenuPosition at) {
    EnvironmentRecord& env = environment_record;
    // The line's character code beside its port, when it is not Shift-JIS.
    Text title = Text("ﾊﾟｿｺﾝ-ﾓﾃﾞﾑ 通信速度"_sj) + "(PORT" + text_from_number(env.port);
    const std::string code = serial::module_code_name(env.port);
    if (code != "sjis") title += " " + code.substr(0, 12);
    title += ")";
    int chosen = choice_menu("親ソフトで設定 １２００ ２４００ ４８００ ９６００"_sj, title, at.row, at.col,
                             speed_item(env.line_speed));
    if (chosen < 1 || chosen > 5) return;
    env.line_speed = (int16_t)LINE_SPEEDS[chosen - 1];
    status_message("設定中"_sj);
    close_line();
    open_line();
    status_remove();
}

void change_log_mode(MenuPosition at) {
    EnvironmentRecord& env = environment_record;
    int16_t value = env.log_mode;
    if (!choose_value("記_録_し_な_い メッセージのみ コマンドもする"_sj, "メッセージ記録"_sj, at, value, 3)) return;
    env.log_mode = value;
    close_log();
    if (value != 0) open_log(true);
}

void run_setting(int item, MenuPosition at) {
    EnvironmentRecord& env = environment_record;
    switch (item) {
    case 1: change_log_path(); break;
    case 2: change_selection_file(); break;
    case 3: choose_value("/ECHO_ON /ECHO_OFF", "エコー"_sj, at, env.echo_mode, 2); break;
    case 4: change_mouse(at); break;
    case 5: choose_delimiter(at.row, at.col); break;
    case 6: change_line_speed(at); break;
    case 7: change_log_mode(at); break;
    case 8: choose_value("表示しない 表示_する"_sj, "コマンド"_sj, at, env.show_commands, 2); break;
    case 9: choose_value("_鳴らさない _鳴__ら__す 新人は鳴らす"_sj, "受信ベル"_sj, at, env.receive_bell, 3); break;
    default: break;
    }
}

void run_member_item(int item, MenuPosition at) {
    EnvironmentRecord& env = environment_record;
    switch (item) {
    case 1:
        status_flash("クリア"_sj);
        reset_members();
        break;
    case 2: choose_value("(さん)無し (さん)有り"_sj, "敬　称"_sj, at, env.honorific, 2); break;
    case 3: choose_value("_する しない"_sj, "送　信"_sj, at, env.send_selected_member, 2); break;
    default: break;
    }
}

}  // namespace

void settings_dialog() {
    pointer_hide();
    discard_keys();
    const MenuPosition at = menu_position(F_SETTINGS);
    int item = 1;
    while (!run_flags.exit_requested) {
        item = choice_menu("記録パス 選択ﾌｧｲﾙ エ_コ_ー マ_ウ_ス ハンドル 通信速度 ログ記録 コマンド 受信ベル"_sj,
                           "環境変更"_sj, at.row, at.col, item);
        if (item == 0) return;
        run_setting(item, at);
    }
}

void member_menu() {
    pointer_hide();
    discard_keys();
    const MenuPosition at = menu_position(F_MEMBER_MENU);
    int item = 1;
    while (!run_flags.exit_requested) {
        item = choice_menu("クリア 敬__称 送__信"_sj, "メンバ"_sj, at.row, at.col, item);
        if (item == 0) return;
        run_member_item(item, at);
    }
}

void exit_confirmation() {
    pointer_hide();
    discard_keys();
    MenuPosition at = menu_position(F_EXIT);
    int chosen = choice_menu("終了しない 終了_する"_sj, "確　認"_sj, at.row, at.col, 1);
    run_flags.exit_requested = chosen == 2;
}
