// Paths, drive readiness checks and the disk critical-error handler.
#include "foundation/paths.h"

#include <vector>

#include "foundation/program_end.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"

DiskErrorRecord disk_error;

namespace {

// Whether the handler is the system's critical-error handler now.
bool handler_installed = false;

constexpr TextView PROBE_FILE = "$D$D$D$D";

// The system's critical-error codes plus 1, as kept in the record.
enum ErrorCode : uint16_t {
    ERR_WRITE_PROTECTED = 1,
    ERR_NO_UNIT = 2,
    ERR_NOT_READY = 3,
    ERR_SEEK = 7,
    ERR_NO_SECTOR = 9,
    ERR_WRITE_FAULT = 11,
    ERR_READ_FAULT = 12,
    ERR_GENERAL = 13,
};

// The message for an error code; the drive part goes after "ドライブ".
// Empty for a code without a drive message of its own.
TextView drive_message(uint16_t code) {
    switch (code) {
    case ERR_WRITE_PROTECTED:
    case ERR_WRITE_FAULT:
        return "に書き込めない"_sj;
    case ERR_NOT_READY:
        return "がアクセスできない"_sj;
    case ERR_SEEK:
        return "でシークエラー"_sj;
    case ERR_NO_SECTOR:
        return "のセクタ無し"_sj;
    case ERR_READ_FAULT:
        return "が読み出せない"_sj;
    case ERR_GENERAL:
        return "のディスクが不良"_sj;
    default:
        return {};
    }
}

Text drive_part(char letter) { return "(" + Text(1, letter) + ":)"; }

void build_disk_error_text() {
    DiskErrorRecord& e = disk_error;
    TextView message = drive_message(e.error_code);
    if (message.empty()) {
        e.disk_error_text.set("ＯＳ内でエラー発生"_sj);
        return;
    }
    Text text(("ドライブ"_sj));
    int drive = e.device_word & 0xFF;
    if (!(e.device_word >> 8 & DEVICE_NOT_DISK) && drive < 28) text += drive_part((char)('A' + drive));
    text += message;
    e.disk_error_text.set(text);
}

// A drive letter in upper case; anything that is no letter is the current
// drive.
char drive_letter_of(uint16_t letter) {
    if (letter >= 'a' && letter <= 'z') return (char)(letter - 'a' + 'A');
    if (letter >= 'A' && letter <= 'Z') return (char)letter;
    return dos::current_drive();
}

// A directory in the form "\" or "\A\B\", its "." and ".." steps and empty
// steps taken out, for comparing two spellings of one directory.
Text plain_directory(TextView dir) {
    std::vector<Text> steps;
    Text step;
    auto end_step = [&] {
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        step.clear();
    };
    for (size_t i = 0; i < dir.size();) {
        size_t n = char_len_at(dir, i);
        if (n == 1 && dir[i] == '\\') end_step();
        else step.append(dir.substr(i, n));
        i += n;
    }
    end_step();
    Text out = "\\";
    for (const Text& s : steps) out += s + "\\";
    return out;
}

Text on_drive(char letter, TextView path) { return Text(1, letter) + ":" + Text(path); }

// The current drive and the current directories of two drives, kept over a
// directory check and put back with errors only recorded.
struct SavedPlaces {
    char drive;
    Text drive_dir;
    char other;
    Text other_dir;
};

void restore_places(const SavedPlaces& s) {
    disk_error.quiet = true;
    if (dos::drive_exists(s.other)) dos::change_dir(on_drive(s.other, s.other_dir));
    dos::set_drive(s.drive);
    dos::change_dir(on_drive(s.drive, s.drive_dir));
    disk_error.quiet = false;
}

// The drive letter and the rest of a path's directory part.
struct DirectoryPlace {
    uint16_t letter;
    Text rest;
};

DirectoryPlace directory_place(TextView path) {
    Text p(path);
    Text dir = path_directory(take_word(p));
    size_t colon = find_bytes(dir, ":");
    if (colon == TextView::npos) return {0, dir};
    return {first_char(TextView(dir).substr(0, colon)), dir.substr(colon + 1)};
}

}  // namespace

// ---- the critical-error handler ----

void disk_error_handler(int code, int drive) {
    DiskErrorRecord& e = disk_error;
    // Every failing operation of the file layer returns an error to its
    // caller, so failing is always allowed.
    uint16_t flags = DEVICE_FAIL_ALLOWED;
    if (drive < 0 || drive > 0xFF) flags |= DEVICE_NOT_DISK;
    e.error_code = (uint16_t)((code & 0xFF) + 1);
    e.device_word = (uint16_t)(flags << 8 | (drive & 0xFF));
    build_disk_error_text();
    if (e.probe) return;
    if (!e.quiet && (flags & (DEVICE_FAIL_ALLOWED | DEVICE_IGNORE_ALLOWED))) {
        dos::set_io_error(e.disk_error_text);
        resume_after_disk_error();
    }
    e.error_code = 0;
}

// The platform has no handler of its own to keep: before ours is installed
// and after it is removed, a disk error just fails the operation.
void install_disk_error_handler() {
    dos::set_critical_handler(disk_error_handler);
    handler_installed = true;
}
void remove_disk_error_handler() {
    dos::set_critical_handler(nullptr);
    handler_installed = false;
}

// ---- drives and directories ----

int drive_status(uint16_t letter) {
    DiskErrorRecord& e = disk_error;
    char l = drive_letter_of(letter);
    char was = dos::current_drive();
    dos::clear_io_error();
    e.error_code = 0;
    if (!dos::set_drive(l) || dos::current_drive() != l) {
        dos::set_io_error(join("ドライブ"_sj, drive_part(l), "が存在しません"_sj));
        return 3;
    }
    // The probe learns what went wrong from the handler, also while the
    // handler is otherwise out of the way.
    e.probe = true;
    if (!handler_installed) dos::set_critical_handler(disk_error_handler);
    Text probe_file = on_drive(l, PROBE_FILE);
    int h = dos::create(probe_file);
    if (h != dos::NO_HANDLE) {
        dos::close(h);
        dos::remove(probe_file);
    }
    if (!handler_installed) dos::set_critical_handler(nullptr);
    int status;
    switch (e.error_code) {
    case 0:
        status = 0;
        break;
    case ERR_WRITE_PROTECTED:
        status = 1;
        break;
    case ERR_NO_UNIT:
    case ERR_NOT_READY:
        status = 3;
        break;
    default:
        status = 2;
        break;
    }
    dos::set_drive(was);
    dos::set_io_error(e.error_code ? e.disk_error_text.view() : TextView());
    bool quiet = e.quiet;
    e = DiskErrorRecord{};
    e.quiet = quiet;
    return status;
}

bool drive_readable(uint16_t letter) { return drive_status(letter) <= 1; }
bool drive_writable(uint16_t letter) { return drive_status(letter) == 0; }

bool directory_exists(TextView path, uint16_t drive_letter) {
    char d = drive_letter_of(drive_letter);
    disk_error.quiet = true;
    SavedPlaces saved;
    saved.drive = dos::current_drive();
    saved.drive_dir = dos::current_dir(saved.drive);
    saved.other = d;
    disk_error.quiet = false;

    Text target;
    if (first_char(path) == '\\') {
        target = Text(path);
    } else {
        target = dos::current_dir(d);
        if (last_char(target) != '\\') target += '\\';
        target += path;
    }
    if (last_char(target) != '\\') target += '\\';
    upper_case(target);

    bool exists = false;
    saved.other_dir = dos::current_dir(d);
    try {
        if (dos::set_drive(d) && dos::change_dir(on_drive(d, target)))
            exists = plain_directory(upper_cased(dos::current_dir(d))) == plain_directory(target);
    } catch (...) {
        // A disk error abandons the check: the drives and directories go
        // back first, and the error stays as it was recorded.
        DiskErrorRecord error = disk_error;
        restore_places(saved);
        disk_error = error;
        throw;
    }
    restore_places(saved);

    if (exists) dos::clear_io_error();
    else dos::set_io_error("(" + Text(path) + ")" + Text("が存在しません"_sj));
    return exists;
}

bool path_ready_for_reading(TextView path) {
    DirectoryPlace place = directory_place(path);
    if (!drive_readable(place.letter)) return false;
    return directory_exists(place.rest, place.letter);
}

bool path_ready_for_writing(TextView path) {
    DirectoryPlace place = directory_place(path);
    if (!drive_writable(place.letter)) return false;
    return directory_exists(place.rest, place.letter);
}

// ---- path rules ----

Text path_directory(TextView path) {
    Text t(path);
    while (!t.empty()) {
        uint16_t c = last_char(t);
        if (c == '\\' || c == ':') break;
        drop_last_char(t);
    }
    return t;
}

Text resolve_parent_steps(TextView path) {
    Text t(path);
    for (;;) {
        size_t p = find_bytes(t, "\\..\\");
        if (p == TextView::npos) return t;
        Text before = path_directory(TextView(t).substr(0, p));
        Text after = t.substr(p + 4);
        t = before + after;
    }
}

void disk_errors_reset() {
    remove_disk_error_handler();
    disk_error = DiskErrorRecord{};
}
