// The daily log file, its time marks and the elapsed-time display.
//
// The log has a handle of its own (not the shared work file) and stays open
// while logging is on. The elapsed-time display counts from the last
// successful opening of the log; before any opening in this run it counts
// from the start of the chat (the first open_log call, made at start-up),
// so that a run without a log still shows how long it has lasted.
#pragma once
#include "foundation/text.h"

struct LogState {
    bool log_open = false;
    int log_handle = -1;             // dos handle; may outlive log_open (see close_log)
    Field<96> log_file_name;         // log_path + "CB.mdd" of the last opening
    int clock_start = 0;             // time of day (seconds) the display counts from
    bool clock_started = false;      // clock_start has been set in this run
    int last_tick = -1;              // the second of the last clock tick
    // Received pieces not yet written: out at least once a second, before
    // every mark, when closed, and by the crash handler.
    char pending[16384] = {};
    volatile int pending_len = 0;
    int last_flush = -1;             // the second of the last write-out
};
extern LogState log_state;

// Opens (or appends to) the day's log file when log_mode is not 0; with
// ask_backlog, offers to copy the scroll-back store into it first.
void open_log(bool ask_backlog);
// Writes the end mark and closes the file. A drive that is not ready keeps
// the file open.
void close_log();
// One line for the marks and the backlog; a failure stops logging.
void write_log(TextView text);
// A received piece, through the buffer; write failures go unnoticed.
void write_log_piece(TextView text);
// Writes out the buffered pieces now.
void flush_log();
// Called once per pass of the key-wait loops: five-minute marks and the
// elapsed time at the top right, at most once per second.
void clock_tick();
// hh:mm:ss, hours 0 to 23.
Text format_hms(int seconds);
// "CB." + month character (1-9, A-C) + two-digit day.
Text log_file_name(int month, int day);

void log_reset();
