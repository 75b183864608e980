#include "app/startup.h"

#include "app/command_line.h"
#include "app/environment.h"
#include "app/hooks.h"
#include "app/key_definitions.h"
#include "app/line_in_use.h"
#include "app/line_session.h"
#include "app/main_loop.h"
#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "foundation/paths.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "platform/dos.h"
#include "platform/terminal/mouse.h"
#include "platform/terminal/screen.h"
#include "platform/terminal/session.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/pointer.h"
#include "screen/screen_save.h"
#include "tools/delimiters.h"
#include "tools/file_view.h"
#include "tools/messages.h"

StartupState startup;

namespace {

struct RunState {
    bool aborting = false;
    bool in_shut_down = false;
    bool screen_taken = false;
};
RunState run;

// Step 3: the directory of the program file, "\..\" steps resolved.
void find_program_dir() {
    Text path = dos::program_path();
    if (path.size() > 80) path.resize(80);
    Text dir = resolve_parent_steps(path_directory(path));
    if (!run_flags.program_dir.set(dir)) run_flags.program_dir.clear();
}

// A disk error met during a step of the shut-down is shown, and the
// shut-down goes on with the next step, so that the settings still reach
// CHAT.ENV and the program can end.
template <typename F>
void shut_down_step(F step) {
    try {
        step();
    } catch (const DiskErrorResume&) {
        if (disk_error.error_code) message_box(disk_error.disk_error_text);
        disk_error = DiskErrorRecord{};
    }
}

void chat_initialisation() {
    pointer_hide();
    rx_line.clear();
    reset_members();
    clear_member_windows();
    open_log(false);
    line.echo_wait = 5;
    init_windows();
    draw_prompt();
}

void start_up() {
    // 1. the start drive and directory
    startup.start_drive = dos::current_drive();
    startup.start_directory.set(dos::current_dir(startup.start_drive));
    // 2. the usage request (ends the program before anything is changed)
    show_usage();
    // The terminal is taken only now, so that the usage text and a refusal
    // go to the console untouched.
    std::string why;
    if (!plat::start(&why)) {
        dos::console_write(why);
        dos::console_write("\r\n");
        throw ProgramEnd{1};
    }
    run.screen_taken = true;
    find_program_dir();                          // 3
    install_disk_error_handler();                // 4
    parse_command_line();                        // 5
    claim_environment_dir();
    load_environment();                          // 6
    load_history();                              // 7
    screen_save_init();                          // 8
    program_keys();                              // 9
    startup.keys_saved = true;
    if (monochrome_display()) set_monochrome();  // 10
    draw_title_screen();                         // 11
    status_message("初期化中"_sj);               // 12
    run_flags.exit_requested = false;            // 13
    init_labels();                               // 14
    load_key_definitions();                      // 15
    draw_label_line();                           // 16
    apply_defaults();                            // 17
    warn_environment_dir();
    apply_overrides();                           // 18
    if (!command_line.delimiter_text.empty()) {  // 19
        Field<80>& list = environment_record.handle_delimiters;
        if (list.append(" ")) list.append(command_line.delimiter_text);
    }
    session_start();
    open_line();                                 // 20
    mouse_init();                                // 21
    store_init();                                // 22
    init_editor();                               // 23
    init_delimiters();                           // 24
    load_aliases();                              // 25
    load_selection_file();                       // 26
    chat_initialisation();                       // 27
    status_remove();                             // 28
    show_store_size();                           // 29
    show_line_in_use();
}

// One pass through the main loop, restarted after a disk error.
void run_main_loop() {
    for (;;) {
        try {
            main_loop();
            return;
        } catch (const DiskErrorResume&) {
            pointer_hide();
            if (screen_save.save_held) restore_rows();
            status_remove();
            if (disk_error.error_code) message_box(disk_error.disk_error_text);
            disk_error = DiskErrorRecord{};
        }
    }
}

}  // namespace

void shut_down() {
    if (run.in_shut_down) return;
    run.in_shut_down = true;
    // The secrets go first, whatever stops the shut-down later.
    session_end();
    if (environment_state.env_loaded) {
        shut_down_step(close_log);
        shut_down_step(close_line);
        shut_down_step(mouse_stop);
        shut_down_step(save_history);
        shut_down_step(store_free);
        shut_down_step(screen_save_free);
        if (startup.keys_saved) {
            shut_down_step(restore_keys);
            startup.keys_saved = false;
        }
        shut_down_step(mouse::stop_graphics);
        // A record that never received its defaults (an abort while they
        // were still to come) is not written: the next start would find
        // zeros where the settings should be.
        if (environment_state.init_requested && environment_record.delimiter_index == 0)
            environment_state.env_loaded = false;
        shut_down_step(save_environment);
        shut_down_step(work_close);
        shut_down_step(drop_view_file);
    }
    default_attribute();
    scr::clear_rows(1, scr::ROWS);
    scr::set_cursor(1, 1);
    scr::cursor_show();
    if (startup.start_drive) {
        dos::set_drive(startup.start_drive);
        dos::change_dir(startup.start_directory);
    }
    scr::flush();
    run.in_shut_down = false;
}

// Before an abort's message: the shut-down, once (an abort met during the
// shut-down itself goes straight to the message).
void shut_down_before_abort() {
    if (!run.aborting) {
        run.aborting = true;
        shut_down();
    }
    run.screen_taken = false;
}

int run_program() {
    install_hooks();
    try {
        try {
            start_up();
        } catch (const DiskErrorResume&) {
            // The start-up cannot go on half done: report the disk's
            // message and end.
            Text why = disk_error.disk_error_text.str();
            if (why.empty()) why = Text(io_error_text());
            abort_with_message(why);
        }
        run_main_loop();
        shut_down();
        plat::release_screen();
        run.screen_taken = false;
        return environment_save_failed() ? 1 : 0;
    } catch (const ProgramEnd& end) {
        session_end();
        if (run.screen_taken) {
            plat::release_screen();
            run.screen_taken = false;
        }
        return end.exit_code;
    }
}

void startup_reset() {
    startup = StartupState{};
    run = RunState{};
}
