// The shared work file: the one handle through which the small configuration
// and data files are read and written, one at a time, with a common line
// buffer of 1024 bytes. After every operation the I/O error text holds the
// platform's message for a failure, or is empty after success.
#pragma once
#include <cstdint>

#include "foundation/text.h"

constexpr int WORK_LINE_MAX = 1024;

struct WorkFile {
    int handle = -1;
    Field<WORK_LINE_MAX> line;      // the common line buffer
    char buf[4096];                 // read-ahead for read_next_line
    int buf_len = 0, buf_pos = 0;
    bool at_end = false;
};
extern WorkFile work_file;

bool work_open_existing(TextView path);   // read and write, no truncation
// For files the program only reads (the key file, HANDLE.TXT): a file the
// user may not write, such as one installed read-only, still opens.
bool work_open_for_reading(TextView path);
bool work_create(TextView path);          // creates or empties, for writing
// A file saved whole: its new contents are written beside it and take its
// place at work_commit, so that a failed save leaves the old file as it was
// (or none). keep: the new contents start as a copy of the old file, as
// work_open_existing would find it. work_close without work_commit throws
// the new contents away.
bool work_replace(TextView path, bool keep);
bool work_commit();
bool work_read_next_line();               // 1 while a line was read into work_file.line
int work_read_block(void* data, int n);   // bytes read
bool work_write_block(const void* data, int n);
bool work_write_line(TextView text);      // the text and CR LF
bool work_close();
uint32_t work_date_time();                // date << 8 | time of the open file

// The I/O error text (empty after a success).
TextView io_error_text();
bool io_failed();

void work_file_reset();
