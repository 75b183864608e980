// File and path prompts and the file browser. The prompts are a one-line box
// over rows 21 to 23 edited with the input line's editor; the browser is a
// pop-up list of one directory.
#include "tools/file_select.h"

#include "foundation/paths.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/editor.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/screen_save.h"

FileSelectState file_select;

namespace {

FileSelectState& fs = file_select;

constexpr int PROMPT_MAX = 64;        // bytes the user may type
constexpr int PATH_MAX_BYTES = 63;
constexpr int BOX_FRAME_TOP = 21;
constexpr int BOX_ROW = 22, BOX_LEFT = 10, BOX_WIDTH = 65;
constexpr int TITLE_DIR_MAX = 14;     // longer directories show their end only
constexpr int TITLE_DIR_TAIL = 12;

const AskResult CANCELLED{Text(), false};

// ---- the prompt box ----

// The front end stays off while a prompt is open, and comes back as it was.
struct FepOff {
    bool was_on = ime::is_on();
    bool controlled = environment_record.fep_control == 1;
    FepOff() {
        if (controlled) ime::switch_off();
    }
    ~FepOff() {
        if (controlled && was_on) ime::switch_on();
    }
};

// What goes in through the typeahead queue: the characters a user could
// have typed. A control code or a key code in a stored text (a damaged
// settings file) would otherwise act as a key.
Text typeable(TextView s) {
    Text out;
    for (size_t i = 0; i < s.size(); i += char_len_at(s, i)) {
        uint16_t c = char_at(s, i);
        if (c < 0x20 || c == 0x7F) continue;
        if (c >= kbd::KEY_PF1 && c <= kbd::KEY_EL) continue;
        out += char_text(c);
    }
    return out;
}

Text without_blank_ends(TextView s) {
    size_t i = 0, start = 0, end = 0;
    bool seen = false;
    while (i < s.size()) {
        size_t n = char_len_at(s, i);
        if (!is_blank(char_at(s, i))) {
            if (!seen) start = i;
            seen = true;
            end = i + n;
        }
        i += n;
    }
    return seen ? Text(s.substr(start, end - start)) : Text();
}

// Draws the box with the title, edits path_prompt_text in it and gives the
// text with blanks at its ends removed. The rows stay saved: the caller puts
// them back with restore_rows.
PromptResult prompt_box(TextView title, TextView undo_text) {
    save_rows(BOX_FRAME_TOP, 3);
    default_attribute();
    for (int r = BOX_FRAME_TOP; r < BOX_FRAME_TOP + 3; ++r) {
        scr::set_cursor(r, BOX_LEFT - 2);
        scr::put_char(' ');
    }
    box_define(BOX_ROW, BOX_LEFT, 1, BOX_WIDTH);
    box_title(title);
    box_title_attribute(title_attribute());
    box_draw();
    box_clear_inside();
    scr::set_cursor(BOX_ROW, BOX_LEFT);
    PromptResult r = prompt_line(PROMPT_MAX, typeable(fs.path_prompt_text), typeable(undo_text));
    r.text = without_blank_ends(r.text);
    return r;
}

// The error is shown over the box; the next round draws the box again.
void refuse(TextView message) {
    message_box(message);
    restore_rows();
}

// ---- names and paths ----

bool is_letter(uint16_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters a DOS name may hold besides letters and digits and
// double-byte characters: every printable one but blanks and "*+,./:;<=>?[\]|.
bool name_byte_allowed(uint8_t b) {
    if (b < 0x21 || b == 0x7F) return false;
    if (b >= 0x80) return !is_lead_byte(b);
    for (const char* p = "\"*+,./:;<=>?[\\]|"; *p; ++p)
        if (b == (uint8_t)*p) return false;
    return true;
}

// ".", "..", or up to 8 bytes of name and up to 3 of extension (a
// double-byte character takes two, as in a directory entry).
bool valid_component(TextView c) {
    if (c == "." || c == "..") return true;
    size_t name = 0, ext = 0;
    bool point = false;
    for (size_t i = 0; i < c.size();) {
        size_t n = char_len_at(c, i);
        uint8_t b = (uint8_t)c[i];
        if (n == 1 && b == '.') {
            if (point || name == 0) return false;
            point = true;
            ++i;
            continue;
        }
        if (n == 1 && !name_byte_allowed(b)) return false;
        (point ? ext : name) += n;
        i += n;
    }
    return name >= 1 && name <= 8 && ext <= 3 && (!point || ext >= 1);
}

// True when the last component (after the last "\" or ":") has a point.
bool has_extension(TextView path) {
    bool point = false;
    for (size_t i = 0; i < path.size(); i += char_len_at(path, i)) {
        uint16_t c = char_at(path, i);
        if (c == '\\' || c == ':') point = false;
        else if (c == '.') point = true;
    }
    return point;
}

bool has_wildcard(TextView path) {
    for (size_t i = 0; i < path.size(); i += char_len_at(path, i)) {
        uint16_t c = char_at(path, i);
        if (c == '*' || c == '?') return true;
    }
    return false;
}

// A normal file of that very name (no pattern) exists.
bool normal_file_exists(TextView name) {
    if (has_wildcard(name)) return false;
    dos::FindEntry e;
    return dos::find_first(name, 0, e);
}

bool ends_in_separator(TextView path) {
    uint16_t c = last_char(path);
    return c == '\\' || c == ':';
}

// ---- the browser ----

char upper_letter(char c) { return (c >= 'a' && c <= 'z') ? (char)(c - 32) : c; }

// The current directory of a drive in the form "\" or "\DIR\SUB\".
Text listed_dir(char drive) {
    Text d = dos::current_dir(drive);
    if (last_char(d) != '\\') d += '\\';
    return d;
}

// The last n bytes of a text, one less when the cut would split a character.
TextView tail_bytes(TextView s, size_t n) {
    size_t i = 0;
    while (i < s.size() && s.size() - i > n) i += char_len_at(s, i);
    return s.substr(i);
}

Text title_for(char drive, TextView dir) {
    Text t{drive, ':'};
    if ((int)dir.size() > TITLE_DIR_MAX) {
        t += "･･"_sj;
        t += tail_bytes(dir, TITLE_DIR_TAIL);
    } else {
        t += dir;
    }
    return t;
}

void pad_to(Text& t, size_t width) {
    if (t.size() < width) t.append(width - t.size(), ' ');
}

struct EntryName {
    TextView name, ext;
};
EntryName split_entry(TextView entry) {
    if (entry == "." || entry == "..") return {entry, TextView()};
    size_t point = entry.find('.');   // a point is never a trail byte
    if (point == TextView::npos) return {entry, TextView()};
    return {entry.substr(0, point), entry.substr(point + 1)};
}

Text item_text(TextView entry) {
    EntryName e = split_entry(entry);
    Text t(e.name);
    pad_to(t, 8);
    t += ' ';
    t += e.ext;
    pad_to(t, 12);
    return t;
}

bool listed(const dos::FindEntry& e) {
    if (e.attr & (dos::ATTR_HIDDEN | dos::ATTR_SYSTEM)) return false;
    Text ext = upper_cased(split_entry(e.name).ext);
    return ext != "COM" && ext != "EXE";
}

// Makes browse_dir's drive and directory current. browse_dir then names
// the directory being listed, with its drive, so that a chosen file's path
// stays right whatever the user typed (a relative path, a bare drive).
void enter_browse_dir() {
    Text dir = fs.browse_dir.str();
    if (dir.size() >= 2 && dir[1] == ':') {
        dos::set_drive(upper_letter(dir[0]));
        dir.erase(0, 2);
    }
    const char drive = dos::current_drive();
    if (!dir.empty()) {
        // The system takes a directory without its closing "\" (but the root).
        if (dir.size() > 1 && last_char(dir) == '\\') dir.pop_back();
        dos::change_dir(Text{drive, ':'} + dir);   // a failure lists the current one
    }
    fs.browse_dir.set(Text{drive, ':'} + listed_dir(drive));
}

// Item 1 and the entries of the current directory; the menu is opened by the
// caller.
void build_browser_menu(int row, int col) {
    const char drive = dos::current_drive();
    menu_begin(title_for(drive, listed_dir(drive)), row, col);
    menu_add("ドライブ切り換え"_sj);
    for (int i = 0; i <= MENU_MAX_ITEMS; ++i) {
        fs.browse_is_dir[i] = false;
        fs.browse_names[i].clear();
    }
    dos::FindEntry e;
    bool more = dos::find_first(fs.browse_dir.str() + "*.*", dos::ATTR_DIRECTORY, e);
    while (more && menu.menu_count < MENU_MAX_ITEMS) {
        if (listed(e) && fs.browse_names[menu.menu_count + 1].set(e.name)) {
            fs.browse_is_dir[menu.menu_count + 1] = (e.attr & dos::ATTR_DIRECTORY) != 0;
            menu_add(item_text(e.name));
        }
        more = dos::find_next(e);
    }
}

}  // namespace

bool valid_dos_path(TextView path) {
    if ((int)path.size() > PATH_MAX_BYTES) return false;
    TextView rest = path;
    if (rest.size() >= 2 && rest[1] == ':') {
        if (!is_letter((uint8_t)rest[0])) return false;
        rest.remove_prefix(2);
    }
    if (!rest.empty() && rest[0] == '\\') rest.remove_prefix(1);
    size_t start = 0;
    for (size_t i = 0; i < rest.size(); i += char_len_at(rest, i)) {
        if (char_at(rest, i) != '\\') continue;
        if (!valid_component(rest.substr(start, i - start))) return false;
        start = i + 1;
    }
    // Every component is closed by "\"; what follows the last one is not a
    // directory name.
    return start == rest.size();
}

AskResult ask_file_name(TextView title, TextView initial, TextView default_extension) {
    FepOff fep;
    const Text shown_title = Text(title) + Text("　（パス名を付けてもよい）"_sj);
    const Text undo(initial);
    fs.path_prompt_text.set(initial);
    for (;;) {
        PromptResult r = prompt_box(shown_title, undo);
        if (!r.accepted || run_flags.exit_requested) {
            restore_rows();
            return CANCELLED;
        }
        Text name = r.text;
        if (!name.empty() && !has_extension(name)) name += default_extension;
        fs.path_prompt_text.set(name);
        if (name.empty()) {
            restore_rows();
            continue;
        }
        if (!path_ready_for_reading(name)) {
            refuse(dos::io_error());
            continue;
        }
        if (!normal_file_exists(name)) {
            refuse("ファイルが有りません"_sj);
            continue;
        }
        restore_rows();
        return {name, true};
    }
}

AskResult ask_path(TextView title, TextView initial) {
    FepOff fep;
    const Text undo(initial);
    fs.path_prompt_text.set(initial);
    for (;;) {
        PromptResult r = prompt_box(title, undo);
        if (!r.accepted || run_flags.exit_requested) {
            restore_rows();
            return CANCELLED;
        }
        Text path = r.text;
        if (path.size() == 1 && is_letter((uint8_t)path[0])) path += ':';
        if (path.empty()) {
            restore_rows();
            return {Text(), true};
        }
        if (!ends_in_separator(path)) path += '\\';
        fs.path_prompt_text.set(path);
        if (!valid_dos_path(path)) {
            refuse("パス名に誤りが有ります"_sj);
            continue;
        }
        restore_rows();
        return {path, true};
    }
}

AskResult file_browser(int row, int col) {
    if (!fs.browse_started) {
        fs.browse_dir.set(run_flags.program_dir);
        fs.browse_last = 1;
        fs.browse_started = true;
    }
    bool ask = false;
    for (;;) {
        if (run_flags.exit_requested) return CANCELLED;
        bool prompt_cancelled = false;
        if (ask) {
            AskResult p = ask_path("パス名（ドライブ指定可）"_sj, "");
            if (p.accepted) fs.browse_dir.set(p.text);
            else prompt_cancelled = true;
        }
        if (!path_ready_for_reading(fs.browse_dir)) {
            // Cancelling the prompt for a directory that cannot be read
            // leaves the browser instead of asking for ever.
            if (prompt_cancelled) return CANCELLED;
            message_box(dos::io_error());
            ask = true;
            continue;
        }
        enter_browse_dir();
        build_browser_menu(row, col);
        if (!menu_run(fs.browse_last)) return CANCELLED;
        fs.browse_last = menu_choice();
        if (fs.browse_last < 2 || fs.browse_last > menu.menu_count) {
            fs.browse_last = 1;
            ask = true;
            continue;
        }
        const Text name = fs.browse_names[fs.browse_last].str();
        if (!fs.browse_is_dir[fs.browse_last]) return {fs.browse_dir.str() + name, true};
        dos::change_dir(name);
        fs.browse_dir.set(listed_dir(dos::current_drive()));
        fs.browse_last = 1;
        ask = false;
    }
}

void file_select_reset() { file_select = FileSelectState{}; }
