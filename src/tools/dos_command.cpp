// Function 30: the input line runs as a command of the command processor
// while the line stays open. The program's files are closed and saved first,
// so that the command may read or edit them, and read back afterwards when
// they changed.
#include "tools/dos_command.h"

#include "chat/line.h"
#include "chat/log.h"
#include "foundation/paths.h"
#include "foundation/program_end.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/session.h"
#include "screen/editor.h"
#include "screen/labels.h"
#include "screen/pointer.h"
#include "screen/screen_save.h"
#include "tools/file_view.h"
#include "tools/messages.h"

namespace {

constexpr int KEY_WAIT_MS = 1000;

bool fep_controlled() { return environment_record.fep_control == 1; }

// A disk error while the files are put away or read back abandons the
// command like any other operation; the log is opened again first, so that
// recording goes on.
template <typename F>
void reopening_log_on_disk_error(F step) {
    try {
        step();
    } catch (const DiskErrorResume&) {
        open_log(false);
        throw;
    }
}

// Without a command processor nothing can run: the program ends at once,
// with the line and the mouse given back but without the shut-down, so the
// settings are not saved.
[[noreturn]] void end_without_command_processor() {
    close_line();
    mouse_stop();
    plat::release_screen();
    dos::console_write(join("環境変数"_sj, "\"COMSPEC\"", "が有りません。"_sj));
    dos::console_write("\r\n");
    scr::bell();
    throw ProgramEnd{1};
}

void wait_for_any_key() {
    while (!kbd::key_waiting()) {
        if (plat::stop_requested()) return;
        kbd::wait_input(KEY_WAIT_MS, false);
    }
    kbd::read_key();
}

// The command's own screen: cleared, the prompt line, the command, the
// request for a key.
void run_on_console(const Text& command) {
    dos::console_write("\x1b[2J\x1b[H");
    bool found = false;
    dos::getenv("COMSPEC", &found);
    if (!found) end_without_command_processor();
    dos::console_write(Text(1, dos::current_drive()) + ":>" + command + "\r\n");
    if (dos::run_command(command) < 0) {
        dos::console_write("コマンドプロセッサを起動できません。"_sj);
        dos::console_write("\r\n");
    }
    dos::console_write("\r\n");
    dos::console_write("なにかキーを押してください:"_sj);
    wait_for_any_key();
}

}  // namespace

void dos_command() {
    const Text command = current_line();
    pointer_hide();
    if (view_is_active()) close_view();
    reopening_log_on_disk_error([] {
        close_log();
        save_history();
    });
    save_rows(1, scr::ROWS);
    if (fep_controlled()) ime::switch_off();
    restore_keys();
    remove_disk_error_handler();
    const int row = scr::cursor_row(), col = scr::cursor_col();

    run_on_console(command);

    scr::set_cursor(row, col);
    install_disk_error_handler();
    program_keys();
    if (fep_controlled()) ime::switch_on();
    restore_rows();
    reopening_log_on_disk_error([] {
        load_selection_file();
        load_history();
    });
    open_log(false);
    pointer_show();
}
