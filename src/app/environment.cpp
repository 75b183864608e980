#include "app/environment.h"

#include "app/command_line.h"
#include "app/startup.h"
#include "foundation/sjis_literal.h"
#include "foundation/work_file.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/text/cp932.h"
#include "screen/layout.h"

namespace {

// What the start-up found of the settings directory, and how its save went.
struct EnvironmentDirState {
    Text unwritable;  // the box that says the settings cannot be kept; empty: they can
    bool save_failed = false;
};
EnvironmentDirState env_dir_state;

Text environment_file() { return join(environment_state.env_dir, "CHAT.ENV").str(); }

// "環境ディレクトリ(PATH)" + what is wrong with it; PATH as the host names it.
Text about_directory(const std::string& host_utf8, TextView what_sjis) {
    Text t("環境ディレクトリ("_sj);
    t += Text(cp932::from_utf8(host_utf8));
    t += ")";
    t += Text(what_sjis);
    return t;
}

void save_failed() {
    env_dir_state.save_failed = true;
    message_box("環境が保存できません"_sj);
}

// A directory the settings cannot live in ends the start: the refusal's
// own words, then which directory and why.
[[noreturn]] void refuse_directory(const std::string& host_utf8, TextView why_sjis) {
    abort_with_message(Text("環境ファイルのパスが書き込み禁止です。"_sj) + Text("\r\n") + about_directory(host_utf8, why_sjis));
}

}  // namespace

void check_environment_dir() {
    const Text dir = environment_state.env_dir.str();
    std::string shown = cp932::to_utf8(dir);
    if (shown.size() > 1 && shown.back() == '\\') shown.pop_back();
    // A host path is taken from "/" only: one relative to somewhere else
    // would name another directory from every other starting place.
    if (find_bytes(dir, "/") != TextView::npos) refuse_directory(shown, "は絶対パスではありません (/ から書いてください)"_sj);
    // The directory itself, not a file in it: "C:\CHAT" for "C:\CHAT\".
    Text itself = dir;
    if (itself.size() > 1 && last_char(itself) == '\\' && itself[itself.size() - 2] != ':') itself.resize(itself.size() - 1);
    const drives::Resolved r = drives::resolve_path(itself);
    if (r.fault != drives::Fault::none || !r.exists) {
        std::string where = r.fault == drives::Fault::not_ready ? drives::host_root(r.drive) : r.host;
        refuse_directory(where.empty() ? shown : where, "がありません"_sj);
    }
    if (!r.is_dir) refuse_directory(r.host, "はディレクトリではありません"_sj);
    if (!drives::host_readable(r.host)) refuse_directory(r.host, "が読めません"_sj);
    if (drives::write_protected(r.drive)) refuse_directory(r.host, "のドライブは書き込み禁止です"_sj);
    // A directory of its own closed to us, on a drive that can be written:
    // the run can go on without keeping its settings, and says so.
    if (!drives::host_writable(r.host)) env_dir_state.unwritable = about_directory(r.host, "に書き込めません"_sj);
}

void warn_environment_dir() {
    if (!env_dir_state.unwritable.empty()) message_box(env_dir_state.unwritable);
}

bool environment_save_failed() { return env_dir_state.save_failed; }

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
        save_failed();
        return;
    }
    uint8_t image[ENVIRONMENT_SIZE];
    encode_environment(environment_record, image);
    if (!work_write_block(image, ENVIRONMENT_SIZE)) {
        work_close();
        save_failed();
        return;
    }
    if (!work_commit()) save_failed();
}

void environment_reset() {
    dos::release_directory();
    env_dir_state = EnvironmentDirState{};
    settings_reset();
}
