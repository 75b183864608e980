// The daily log file, its time marks and the elapsed-time display.
#pragma once
#include "foundation/text.h"

struct LogState {
    bool log_open = false;
    int log_handle = -1;
    int clock_start = 0;
    int last_tick = -1;
};
extern LogState log_state;

void open_log(bool ask_backlog);
void close_log();
void write_log(TextView text);
// A received piece; write failures go unnoticed.
void write_log_piece(TextView text);
void clock_tick();
Text format_hms(int seconds);

void log_reset();
