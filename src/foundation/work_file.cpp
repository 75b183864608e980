/*
 * Keeps at most one file open in a shared record and passes each operation on it to the DOS layer.
 * Opening a file first closes the one still open, then empties the read-ahead and the line, so
 * nothing of the old file is read as the new one. A negative handle means no file: reads then give
 * nothing and writes fail.
 */
#include "foundation/work_file.h"

#include "platform/dos.h"

WorkFile work_file;

bool work_close() {
    dos::clear_io_error();
    if (work_file.handle < 0) return true;
    int h = work_file.handle;
    work_file.handle = -1;
    return dos::close(h);
}

// Stores the handle even when the open failed: a negative one leaves the record closed, and the
// result is false.
static bool open_with(int h) {
    work_file.handle = h;
    work_file.buf_len = work_file.buf_pos = 0;
    work_file.at_end = false;
    work_file.line.clear();
    return h >= 0;
}

bool work_open_existing(TextView path) {
    if (work_file.handle >= 0) work_close();
    return open_with(dos::open(path, dos::Mode::read_write));
}

bool work_open_for_reading(TextView path) {
    if (work_file.handle >= 0) work_close();
    return open_with(dos::open(path, dos::Mode::read));
}

bool work_create(TextView path) {
    if (work_file.handle >= 0) work_close();
    return open_with(dos::create(path));
}

bool work_replace(TextView path, bool keep) {
    if (work_file.handle >= 0) work_close();
    return open_with(dos::replace(path, keep));
}

bool work_commit() {
    dos::clear_io_error();
    if (work_file.handle < 0) return false;
    int h = work_file.handle;
    // Given up before the commit, so that a later work_close finds nothing open, whatever the
    // result.
    work_file.handle = -1;
    return dos::commit(h);
}

bool work_read_next_line() {
    WorkFile& w = work_file;
    w.line.clear();
    if (w.handle < 0) return false;
    bool got = false;
    for (;;) {
        if (w.buf_pos >= w.buf_len) {
            // A last line without LF is still given, as got is already true; the next call then
            // returns false. A CR before the LF stays in the line.
            if (w.at_end) return got;
            int n = dos::read(w.handle, w.buf, (int)sizeof w.buf);
            if (n <= 0) {
                w.at_end = true;
                return got;
            }
            w.buf_len = n;
            w.buf_pos = 0;
        }
        char c = w.buf[w.buf_pos++];
        got = true;
        if (c == '\n') return true;
        // A line longer than the buffer keeps its first 1024 bytes.
        w.line.append(TextView(&c, 1));
    }
}

// Reads from the handle itself, past the bytes that line reading has already buffered.
int work_read_block(void* data, int n) {
    if (work_file.handle < 0) return 0;
    int got = dos::read(work_file.handle, data, n);
    return got < 0 ? 0 : got;
}

bool work_write_block(const void* data, int n) {
    if (work_file.handle < 0) return false;
    // A short write counts as a failure.
    return dos::write(work_file.handle, data, n) == n && !io_failed();
}

bool work_write_line(TextView text) {
    Text t(text);
    t += "\r\n";
    return work_write_block(t.data(), (int)t.size());
}

uint32_t work_date_time() {
    if (work_file.handle < 0) return 0;
    return dos::file_stamp(work_file.handle);
}

TextView io_error_text() { return dos::io_error(); }
bool io_failed() { return !dos::io_error().empty(); }

void work_file_reset() {
    if (work_file.handle >= 0) dos::close(work_file.handle);
    work_file.handle = -1;
    work_file.buf_len = work_file.buf_pos = 0;
    work_file.at_end = false;
    work_file.line.clear();
}
