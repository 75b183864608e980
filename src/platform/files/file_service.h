// What the files of the DOS file service share: the failure reports (the
// I/O error text and the disk-error handler), the checks of a resolved
// path, and the host calls that open a file and date it.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

#include "platform/files/drives.h"

namespace dos::files {

enum Msg {
    m_not_found,
    m_no_path,
    m_denied,
    m_full,
    m_failed,
    m_no_drive,
    m_not_ready,
    m_protected,
    m_fault,
    m_too_many,
    m_bad_handle,
    m_count
};


// Set the I/O error text to the message, or clear it; false and true.
bool fail(Msg m);
bool succeed();
// Tells the disk-error handler, which may not come back (it may throw):
// callers hold nothing that needs releasing when they get here.
bool critical(int code, char drive, Msg m);
// Reports a failed host call. A refused write counts as write protection
// when neither the directory written nor the drive's root can be written
// (root_closed); elsewhere it is a refusal of that one directory.
bool fail_errno(int err, char drive, bool writing, const std::string& dir = {});
// Whether the drive and directory of a resolved path can be used; reports
// why not. bad is the message for a name that cannot be a DOS name.
bool usable(const drives::Resolved& r, bool writing, Msg bad);
bool writable(const std::string& dir);

// Opens a host path without waiting and without taking it for a terminal.
int open_fd(const std::string& host, int flags);
// The date and time value of a host time (date << 8 | time).
uint32_t stamp_of(time_t t);

// The host descriptor behind an open handle, -1 for none.
int descriptor_of(int h);
// A descriptor being closed is no longer the crash keep's.
void crash_keep_forget(int fd);

}  // namespace dos::files
