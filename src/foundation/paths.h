// Paths, drive readiness checks and the disk critical-error handler.
#pragma once
#include <cstdint>

#include "foundation/text.h"

// The disk-error record: one, global; cleared at start-up and after each use.
struct DiskErrorRecord {
    uint16_t error_code = 0;   // the system's critical-error code plus 1; 0 none
    uint16_t device_word = 0;  // high byte flags, low byte drive number (0 = A)
    Field<40> disk_error_text;
    bool probe = false;        // a drive is being probed: errors only recorded
    bool quiet = false;        // drives and directories being saved or restored
};
extern DiskErrorRecord disk_error;

// Flags in the high byte of the device word.
constexpr uint16_t DEVICE_NOT_DISK = 0x80;
constexpr uint16_t DEVICE_FAIL_ALLOWED = 0x08;
constexpr uint16_t DEVICE_IGNORE_ALLOWED = 0x20;

void install_disk_error_handler();
void remove_disk_error_handler();
// The handler itself, as the platform calls it: code is the system's
// critical-error code, drive 0 = A. Outside a probe and a quiet stretch it
// does not return: the operation is abandoned through resume_after_disk_error.
void disk_error_handler(int code, int drive);

// 0 readable and writable; 1 write-protected; 2 another disk error; 3 not
// ready or no such drive. A letter 0 (or no drive letter) means the current
// drive.
int drive_status(uint16_t letter);
bool drive_readable(uint16_t letter);
bool drive_writable(uint16_t letter);
bool directory_exists(TextView path, uint16_t drive_letter);
bool path_ready_for_reading(TextView path);
bool path_ready_for_writing(TextView path);

// The directory part: characters dropped from the end until the text is
// empty or ends in "\" or ":".
Text path_directory(TextView path);
// Every "\..\" step removed together with the component before it.
Text resolve_parent_steps(TextView path);

void disk_errors_reset();
