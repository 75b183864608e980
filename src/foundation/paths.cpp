#include "foundation/paths.h"

#include "platform/dos.h"

DiskErrorRecord disk_error;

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

// Until the drive checks and the critical-error handler are in, drives are
// judged by the platform's own state.
void install_disk_error_handler() {}
void remove_disk_error_handler() {}

int drive_status(uint16_t letter) {
    char l = (letter >= 'a' && letter <= 'z') ? (char)(letter - 32) : (char)letter;
    if (l < 'A' || l > 'Z') l = dos::current_drive();
    int s = dos::drive_state(l);
    return s;
}
bool drive_readable(uint16_t letter) { return drive_status(letter) <= 1; }
bool drive_writable(uint16_t letter) { return drive_status(letter) == 0; }

bool directory_exists(TextView path, uint16_t drive_letter) {
    Text p(path);
    if (drive_letter) p = Text(1, (char)drive_letter) + ":" + p;
    Text probe = p.empty() || last_char(p) == '\\' || last_char(p) == ':' ? p + "*.*" : p + "\\*.*";
    dos::FindEntry e;
    return dos::find_first(probe, dos::ATTR_DIRECTORY | dos::ATTR_HIDDEN | dos::ATTR_SYSTEM, e);
}

bool path_ready_for_reading(TextView path) {
    Text dir = path_directory(path);
    char drive = 0;
    if (dir.size() >= 2 && dir[1] == ':') drive = dir[0];
    return drive_readable((uint16_t)drive);
}

bool path_ready_for_writing(TextView path) {
    Text dir = path_directory(path);
    char drive = 0;
    if (dir.size() >= 2 && dir[1] == ':') drive = dir[0];
    return drive_writable((uint16_t)drive);
}

void disk_errors_reset() { disk_error = DiskErrorRecord{}; }
