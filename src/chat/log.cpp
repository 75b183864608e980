// The log. Writing the daily file and the clock display arrive later; until
// then nothing is recorded.
#include "chat/log.h"

#include <cstdio>

LogState log_state;

void open_log(bool) { log_state.log_open = false; }
void close_log() { log_state.log_open = false; }
void write_log(TextView) {}
void write_log_piece(TextView) {}
void clock_tick() {}

Text format_hms(int seconds) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60, seconds % 60);
    return buf;
}

void log_reset() { log_state = LogState{}; }
