#include "app/environment.h"

#include "app/command_line.h"
#include "app/startup.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/text/cp932.h"
#include "screen/layout.h"

static Text environment_file() { return join(environment_state.env_dir, "CHAT.ENV").str(); }

void load_environment() {
    EnvironmentState& s = environment_state;
    if (s.env_loaded) return;
    if (!s.init_requested) {
        if (work_open_existing(environment_file())) {
            // A short file fills only the start of the image; the rest keeps
            // the record's bytes as they stand (zero at program start).
            uint8_t image[ENVIRONMENT_SIZE];
            encode_environment(environment_record, image);
            int got = work_read_block(image, ENVIRONMENT_SIZE);
            bool failed = io_failed();
            work_close();
            if (failed) {
                s.init_requested = true;
            } else {
                if (got > 0) decode_environment(image, environment_record);
            }
        } else {
            s.init_requested = true;
        }
    }
    if (s.init_requested) environment_record = EnvironmentRecord{};
    s.env_loaded = true;
}

void apply_defaults() {
    if (!environment_state.init_requested) return;
    EnvironmentRecord& r = environment_record;
    r.honorific = 1;
    r.echo_mode = 1;
    r.show_commands = 1;
    r.highlight_to_me = 1;
    r.auto_window = 1;
    r.log_mode = 2;
    r.receive_bell = 2;
    r.time_options = 3;
    r.backlog_lines = 200;
    r.delimiter_index = 2;
    r.handle_delimiters.set("(,) [::] ～<>"_sj);
    r.port = (int16_t)command_line.port_value;
    r.selection_file.set(join(run_flags.program_dir, "CHAT.SEL"));
    r.log_path.set(run_flags.program_dir);
    message_box("環境を初期化しました"_sj);
}

void claim_environment_dir() {
    const Text dir = environment_state.env_dir.str();
    const int locked = dos::lock_directory(dir);
    if (locked == 1) {
        // The directory is ours now: what a save killed half-way left
        // there goes.
        dos::remove_replace_leftovers(environment_file());
        dos::remove_replace_leftovers(join(environment_state.env_dir, "CHAT.MES").str());
    }
    if (locked != 0) return;
    // By its drive form, as the settings name it, and where it is on the
    // host, which is what the user can look for.
    Text message("環境ディレクトリ("_sj);
    message += dir;
    if (std::string host; drives::resolve(dir, host)) {
        if (host.size() > 1 && host.back() == '/') host.pop_back();
        message += " = ";
        message += Text(cp932::from_utf8_naming(host));
    }
    message += ")は他のハルモが使用中です"_sj;
    abort_with_message(message);
}

void save_environment() {
    // The directory is free for another program once its settings are out.
    struct Release {
        ~Release() { dos::release_directory(); }
    } release;
    EnvironmentState& s = environment_state;
    if (!s.env_loaded) return;
    s.env_loaded = false;
    // The record goes over the start of the old file, whose bytes beyond it
    // stay; the file takes its new contents only once all are written, so
    // that a full disk leaves the old settings (or no file) behind.
    if (!work_replace(environment_file(), true)) {
        message_box("環境が保存できません"_sj);
        return;
    }
    uint8_t image[ENVIRONMENT_SIZE];
    encode_environment(environment_record, image);
    if (!work_write_block(image, ENVIRONMENT_SIZE)) {
        work_close();
        message_box("環境が保存できません"_sj);
        return;
    }
    if (!work_commit()) message_box("環境が保存できません"_sj);
}

void environment_reset() {
    dos::release_directory();
    settings_reset();
}
