// The command line: the usage text, the options collected before the
// environment record is loaded, and their values written into the record
// once it has its defaults.
#include "app/command_line.h"

#include <algorithm>
#include <string>

#include "app/environment.h"
#include "app/startup.h"
#include "foundation/paths.h"
#include "foundation/run_flags.h"
#include "foundation/sjis_literal.h"
#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/line/serial.h"
#include "platform/terminal/session.h"
#include "screen/layout.h"
#include "tools/delimiters.h"

CommandLineState command_line;

namespace {

constexpr size_t TAIL_MAX = 80;
using serial::PORT_MAX;
constexpr int BACKLOG_MAX = 799;
constexpr int BACKLOG_MIN = 25;

// The text after the program name without its first character (whatever it
// is); a longer tail than the system allows for options counts as none.
Text command_text() {
    Text tail = dos::command_tail();
    drop_first_char(tail);
    if (tail.size() > TAIL_MAX) tail.clear();
    return tail;
}

TextView parameter_error() { return "：パラメータが異常です。"_sj; }

// The refusal names the option and its text; the line after it says what
// would have been right.
[[noreturn]] void option_error(TextView name, TextView text, TextView what_is_right) {
    abort_with_message(Text(name) + Text(text) + Text(parameter_error()) + Text("\r\n") + Text(what_is_right));
}

// "/B は 0～799 の数です。"
Text number_range(TextView name, int max) {
    return Text(name) + Text(" は 0～"_sj) + Text(std::to_string(max)) + Text(" の数です。"_sj);
}

// The option's number: its own text, or the next word when the option
// stands alone. Negative numbers are refused like any other faulty value:
// no setting can use one.
int option_number(Text& rest, TextView name, Text& text, int max) {
    if (text.empty()) text = take_word(rest);
    Number n = number_from_text(text);
    if (!n.ok || n.value < 0 || n.value > max) option_error(name, text, number_range(name, max));
    return (int)n.value;
}

// The host directory a host path names (first byte "/"), in drive form
// ending in "\"; empty when no drive holds it.
Text host_dir_in_drive_form(TextView path) {
    if (first_char(path) != '/') return {};
    Text dos = drives::to_dos(cp932::to_utf8(path));
    if (!dos.empty() && last_char(dos) != '\\') dos += '\\';
    return dos;
}

// Whether the byte at "at" lies in a host path given to /E (the next word
// after a lone /E, or attached to it): "/E /home/me" holds no /H option.
// At the start of the word it is a path only when it names an existing
// directory or one in an existing directory, so that "/E /H(,)" keeps its
// /H option.
bool inside_host_path(TextView line, size_t at) {
    Text rest(line);
    Text previous;
    for (;;) {
        Text word = take_word(rest);
        if (word.empty()) return false;
        const size_t end = line.size() - rest.size(), start = end - word.size();
        size_t path_start = TextView::npos;
        Text upper = word;
        upper_case(upper);
        if (previous == "/E" && first_char(word) == '/') path_start = start;
        else if (upper.rfind("/E/", 0) == 0) path_start = start + 2;
        if (path_start != TextView::npos && at > path_start && at < end) return true;
        if (path_start != TextView::npos && at == path_start) {
            TextView path = TextView(line).substr(path_start, end - path_start);
            for (TextView p : {path, path.substr(0, path.rfind('/'))}) {
                Text dir = host_dir_in_drive_form(p);
                if (!dir.empty() && path_ready_for_reading(dir)) return true;
            }
            return false;
        }
        if (start > at) return false;
        previous = upper;
    }
}

// The first "/H" (or, when there is none, "/h") outside a host path of /E.
size_t delimiter_option_at(TextView line) {
    for (const char* name : {"/H", "/h"}) {
        for (size_t at = find_bytes(line, name); at != TextView::npos; at = find_bytes(line, name, at + 1))
            if (!inside_host_path(line, at)) return at;
    }
    return TextView::npos;
}

// The /H option takes everything after it. Cuts it off the command line and
// keeps its patterns.
void take_delimiter_option(Text& rest) {
    size_t at = delimiter_option_at(rest);
    if (at == TextView::npos) return;
    Text text = trim_both(TextView(rest).substr(at + 2));
    rest.resize(at);
    if (text.size() >= 2 && first_char(text) == '"' && last_char(text) == '"') text = text.substr(1, text.size() - 2);
    text = trim_left(text);
    if (!delimiter_list_valid(text)) abort_with_message(text + Text(parameter_error()));
    command_line.delimiter_text.set(text);
}

// A directory given as an absolute host path ("/home/me/chat") is named by
// the drive that holds it, in drive form, as if it had been given so; one
// that no drive holds is refused, asking for the drive form.
Text drive_form(TextView dir) {
    if (first_char(dir) != '/') return Text(dir);
    Text dos = host_dir_in_drive_form(dir);
    if (dos.empty())
        abort_with_message(Text(dir) + Text("：環境ファイルのパスはドライブの形 (C:\\CHAT など) で指定してください。"_sj));
    return dos;
}

// original: the option's text before it was upper-cased, for a host path.
void take_environment_dir(Text& rest, Text& text, TextView original) {
    if (text.empty()) text = take_word(rest);
    else if (first_char(original) == '/') text = Text(original);
    Text dir = take_word(text);
    if (dir.empty()) abort_with_message(Text("環境パスが有りません"_sj) + Text(parameter_error()));
    dir = drive_form(dir);
    uint16_t last = last_char(dir);
    if (last != '\\' && last != ':') dir += '\\';
    environment_state.env_dir.set(dir);
}

void take_option(Text& rest, Text word) {
    CommandLineState& c = command_line;
    const Text original = word.size() > 2 ? word.substr(2) : Text();
    upper_case(word);
    Text name = take_first_chars(word, 2);
    Text& text = word;
    if (name == "/I") {
        environment_state.init_requested = true;
        c.port_value = option_number(rest, name, text, PORT_MAX);
    } else if (name == "/E") {
        take_environment_dir(rest, text, original);
    } else if (name == "/F") {
        run_flags.offline_test = true;
    } else if (name == "/A") {
        c.letter_value = option_number(rest, name, text, 1) + 1;
    } else if (name == "/K") {
        c.fep_value = option_number(rest, name, text, 1) + 1;
    } else if (name == "/T") {
        c.time_value = option_number(rest, name, text, 3) + 1;
    } else if (name == "/B") {
        c.backlog_value = option_number(rest, name, text, BACKLOG_MAX) + 1;
    } else if (name == "/C" && text.empty()) {
        c.colour_choice = 1;
    } else if (name == "/M" && text.empty()) {
        c.colour_choice = 2;
    } else {
        option_error(name, text, "オプションの一覧は harumo --help で出ます。"_sj);
    }
}

}  // namespace

std::span<const TextView> usage_lines() {
    static const TextView lines[] = {
        "/I n　　　　　初期化 n はポート番号 0～4"_sj,
        "/E ﾊﾟｽ名　　　環境ファイル(CHAT.ENV)パス指定"_sj,
        "/C　　　　　　カラー表示切り換え"_sj,
        "/M　　　　　　モノクロ表示切り換え"_sj,
        "/K1 　　　　　ＦＥＰコントロール可"_sj,
        "/K0 　　　　　同・抑止"_sj,
        "/A1 　　　　　A～T でウインド項目選択可"_sj,
        "/A0 　　　　　同・抑止"_sj,
        "/T3 　　　　　経過時間表示、時刻記録"_sj,
        "/T2 　　　　　経過時間表示"_sj,
        "/T1 　　　　　時刻記録"_sj,
        "/T0 　　　　　どちらもしない"_sj,
        "/B0 　　　　　バックログ行数(最大799)"_sj,
    };
    return lines;
}

void show_usage() {
    // A character with no Shift-JIS form is not a "?" asking for the usage:
    // the option parser names it.
    if (!plat::unconvertible_argument().empty()) return;
    Text text = trim_left(command_text());
    if (last_char(text) != '?') return;
    dos::console_write("\r\n");
    for (TextView l : usage_lines()) {
        dos::console_write(l);
        dos::console_write("\r\n");
    }
    throw ProgramEnd{0};
}

void parse_command_line() {
    command_line = CommandLineState{};
    environment_state.init_requested = false;
    environment_state.env_dir.set(run_flags.program_dir);

    // An argument the program cannot hold in Shift-JIS is refused whole,
    // naming the character, rather than read with "?" in its place.
    if (Text bad = Text(plat::unconvertible_argument()); !bad.empty() && command_text().size() > 0)
        abort_with_message(bad + Text(parameter_error()));

    Text rest = command_text();
    command_line.tail.set(rest);
    take_delimiter_option(rest);
    for (;;) {
        Text word = take_word(rest);
        if (word.empty()) break;
        take_option(rest, word);
    }

    check_environment_dir();
}

void apply_overrides() {
    const CommandLineState& c = command_line;
    EnvironmentRecord& r = environment_record;
    if (c.colour_choice) r.monochrome = (int16_t)(c.colour_choice - 1);
    if (c.fep_value) r.fep_control = (int16_t)(c.fep_value - 1);
    if (c.letter_value) r.letter_select = (int16_t)(c.letter_value - 1);
    if (c.time_value) r.time_options = (int16_t)(c.time_value - 1);
    if (c.backlog_value) r.backlog_lines = (int16_t)std::max(c.backlog_value - 1, BACKLOG_MIN);
    // HARUMO_MOUSE=1 turns the mouse setting on, as an option would (the
    // demo starts so); HARUMO_MOUSE=0 keeps the mouse away altogether.
    if (dos::getenv("HARUMO_MOUSE") == "1") r.use_mouse = 1;
    // HARUMO_COLOURS knows one value; another is said at the start rather
    // than passed over in silence (the colours stay the program's own).
    if (const Text colours = dos::getenv("HARUMO_COLOURS"); !colours.empty() && colours != "terminal") {
        Text shown = colours.substr(0, 16);
        for (char& ch : shown)
            if (ch < ' ' || ch > '~') ch = '?';
        message_box(Text("HARUMO_COLOURS=") + shown + Text(" は使えません (terminal のみ)"_sj));
    }
}

bool monochrome_display() {
    const int choice = command_line.colour_choice;
    if (choice == 2) return true;
    if (choice == 1) return false;
    return environment_record.monochrome != 0 || !dos::getenv("NO_COLOR").empty();
}

void command_line_reset() { command_line = CommandLineState{}; }
