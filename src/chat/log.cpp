// The log: one text file per day in log_path, the time marks written into
// it, the backlog copy of the scroll-back store, and the elapsed-time display
// in the top right corner.
#include "chat/log.h"

#include <cstdio>
#include <cstring>

#include "foundation/file_handle.h"
#include "foundation/paths.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/hooks.h"
#include "screen/backscroll.h"
#include "screen/key_reader.h"
#include "screen/layout.h"

LogState log_state;

namespace {

constexpr int TIME_MARKS = 1;       // time_options bit: marks in the file
constexpr int ELAPSED_DISPLAY = 2;  // time_options bit: the clock at the top right
constexpr int CLOCK_ROW = 1;
constexpr int CLOCK_COL = 67;       // 6 blanks, then hh:mm:ss in columns 73 to 80
constexpr int SECONDS_PER_DAY = 86400;


bool time_marks_on() { return (environment_record.time_options & TIME_MARKS) != 0; }
bool elapsed_display_on() { return (environment_record.time_options & ELAPSED_DISPLAY) != 0; }

// Bytes that end a file without being text: NUL, CR and the end-of-file mark.
bool is_trailing_filler(uint8_t b) { return b == 0x00 || b == 0x0D || b == 0x1A; }

// Closes the handle without any mark (a file left open by an earlier
// opening, or the end of logging after a failure).
void drop_handle() {
    dos::keep_for_crash(log_state.log_handle, nullptr, nullptr);
    flush_log();
    if (log_state.log_handle != dos::NO_HANDLE) dos::close(log_state.log_handle);
    log_state.log_handle = dos::NO_HANDLE;
}

// The log of before ends: with its end mark where it can still be
// written, closed in any case.
void leave_log() {
    close_log();
    drop_handle();
    log_state.log_open = false;
}

void stop_logging() {
    log_state.pending_len = 0;
    message_box("記録を中止します"_sj);
    drop_handle();
    log_state.log_open = false;
}

bool write_bytes(TextView text) {
    flush_log();
    Text line(text);
    line += "\r\n";
    return dos::write(log_state.log_handle, line.data(), (int)line.size()) == (int)line.size();
}

// The byte offset just after the last byte that is not filler, or -1 when
// the file cannot be read.
long end_of_text(int h) {
    long pos = dos::file_size(h);
    if (pos < 0) return -1;
    char buf[512];
    while (pos > 0) {
        long chunk = pos < (long)sizeof buf ? pos : (long)sizeof buf;
        if (!dos::seek(h, pos - chunk, 0)) return -1;
        if (dos::read(h, buf, (int)chunk) != (int)chunk) return -1;
        for (long i = chunk; i > 0; --i)
            if (!is_trailing_filler((uint8_t)buf[i - 1])) return pos - chunk + i;
        pos -= chunk;
    }
    return 0;
}

// Opens the file for appending, made when it is missing: every line goes to
// the end of the file as it stands when it is written, so nothing in it can
// be overwritten, whoever else writes it or made it. Trailing filler is cut off first (unless the file
// grew meanwhile), and a last line without its line end gets one, so the
// new lines start on a line of their own.
int open_for_append(TextView name) {
    FileHandle file(dos::open_append(name));
    if (!file.is_open()) return dos::NO_HANDLE;
    const int h = file.get();
    long size = dos::file_size(h);
    long end = end_of_text(h);
    bool ok = size >= 0 && end >= 0;
    char last = '\n';
    if (ok && end > 0) ok = dos::seek(h, end - 1, 0) && dos::read(h, &last, 1) == 1;
    if (ok && end < size && dos::file_size(h) == size) ok = dos::truncate(h, end);
    if (ok && last != '\n') ok = dos::write(h, "\r\n", 2) == 2;
    if (!ok) return dos::NO_HANDLE;
    return file.release();
}

// The reference of the elapsed-time display, set once per run when no log
// has been opened yet.
void start_clock_once() {
    if (log_state.clock_started) return;
    log_state.clock_start = dos::time_of_day();
    log_state.clock_started = true;
}

void backlog_question() {
    if (!backlog_begin()) return;
    status_message("バックログを記録しますか(CR=yes,他=no)"_sj);
    scr::flush();
    uint16_t key = 0;
    while (key == 0) {
        screen_hooks.line_tend();
        if (!key_available()) kbd::wait_input(-1, false);
        if (key_available()) key = read_key();
    }
    status_remove();
    if (key != kbd::KEY_CR) return;
    write_log("+--back log-->");
    Text line;
    while (log_state.log_open && backlog_next(line)) write_log(line);
}

}  // namespace

Text log_file_name(int month, int day) {
    char buf[8];
    char m = month >= 10 ? (char)('A' + month - 10) : (char)('0' + month);
    std::snprintf(buf, sizeof buf, "CB.%c%02d", m, day % 100);
    return buf;
}

void open_log(bool ask_backlog) {
    start_clock_once();
    if (environment_record.log_mode == 0) {
        leave_log();
        return;
    }

    int year = 0, month = 0, day = 0;
    dos::today(year, month, day);
    Text name = environment_record.log_path.str() + log_file_name(month, day);

    // A log still open stays as it is unless the new one can be made.
    if (!path_ready_for_writing(name)) {
        message_box("記録ファイルが作れません"_sj);
        return;
    }
    leave_log();
    log_state.log_file_name.set(name);
    log_state.log_handle = open_for_append(name);
    if (log_state.log_handle == dos::NO_HANDLE) {
        message_box("記録ファイルが作れません"_sj);
        return;
    }
    log_state.log_open = true;
    dos::keep_for_crash(log_state.log_handle, log_state.pending, &log_state.pending_len);

    if (ask_backlog) backlog_question();

    log_state.clock_start = dos::time_of_day();
    if (time_marks_on()) write_log("+--" + format_hms(log_state.clock_start) + "-->");
}

void close_log() {
    if (!log_state.log_open) return;
    if (!path_ready_for_writing(log_state.log_file_name)) {
        message_box(dos::io_error());
        return;
    }
    if (time_marks_on()) write_log("<--" + format_hms(dos::time_of_day()) + "--+");
    drop_handle();
    log_state.log_open = false;
}

void write_log(TextView text) {
    if (!log_state.log_open) return;
    if (!path_ready_for_writing(log_state.log_file_name) || !write_bytes(text)) stop_logging();
}

void write_log_piece(TextView text) {
    if (!log_state.log_open) return;
    LogState& l = log_state;
    // A file that could not be written now (its drive not ready or
    // protected) loses the piece, as a write would: the look costs no call
    // to the system while the drive stays as it was.
    if (dos::write(l.log_handle, l.pending, 0) != 0) return;
    const int n = (int)text.size() + 2;
    if (l.pending_len + n > (int)sizeof l.pending) flush_log();
    if (n > (int)sizeof l.pending) {
        write_bytes(text);
        return;
    }
    std::memcpy(l.pending + l.pending_len, text.data(), text.size());
    l.pending[l.pending_len + n - 2] = '\r';
    l.pending[l.pending_len + n - 1] = '\n';
    l.pending_len = l.pending_len + n;
}

void flush_log() {
    LogState& l = log_state;
    const int n = l.pending_len;
    if (n == 0) return;
    // Taken off first: a crash while it is written does not write it twice.
    l.pending_len = 0;
    l.last_flush = dos::time_of_day();
    if (l.log_handle != dos::NO_HANDLE) dos::write(l.log_handle, l.pending, n);
}

void clock_tick() {
    if (log_state.pending_len > 0 && dos::time_of_day() != log_state.last_flush) flush_log();
    if (environment_record.time_options == 0) return;
    int now = dos::time_of_day();
    if (now == log_state.last_tick) return;
    log_state.last_tick = now;

    if (time_marks_on() && now % 60 == 0 && now / 60 % 5 == 0)
        write_log("<--" + format_hms(now) + "-->");

    if (elapsed_display_on() && upper_mode == UPPER_NORMAL) {
        start_clock_once();
        int elapsed = now - log_state.clock_start;
        if (elapsed < 0) elapsed += SECONDS_PER_DAY;
        const int row = scr::cursor_row(), col = scr::cursor_col();
        const uint8_t attr = scr::attr();
        default_attribute();
        scr::set_cursor(CLOCK_ROW, CLOCK_COL);
        scr::print_blanks(6);
        scr::print(format_hms(elapsed));
        scr::set_attr(attr);
        scr::set_cursor(row, col);
    }
}

Text format_hms(int seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return buf;
}

void log_reset() {
    drop_handle();
    log_state = LogState{};
}
