// The measurements. Each runs its own processes and ends them before it
// returns (or throws).
#pragma once
#include <string>
#include <vector>

#include "conference_text.h"
#include "patience.h"
#include "results.h"

namespace bench {

struct Settings {
    std::string dir;  // the program and its files; CHAT.ENV is written here
    double idle_seconds = 30;
    int trickle_lines = 100;
    int flood_lines = 100000;
    int startup_runs = 20;
    int silent_startup_runs = 3;
    bool show_output = false;  // each trickle line's output on stderr
    int flood_runs = 5;        // floods timed (the median counts) ...
    int min_keys = 200;        // ... and more, untimed, until this many keys are measured
    std::string wrap;          // a command the program runs under (a profiler)
    int pointer_moves = 200;   // pointer moves (and keys) timed of each kind
    int telnet_flood_mib = 100;  // the flood without a line end, on a telnet line and a pty
};


// A first run, so that CHAT.ENV exists and later starts skip the
// initialisation message.
void prepare_settings(const Settings& s);
void bench_startup(const Settings& s, Results& r);
// One session: idle, trickle in both layouts, flood with keys.
void bench_session(const Settings& s, Results& r);
// With the mouse on: pointer moves in a menu and over the labels, and keys
// in the same menu.
void bench_pointer(const Settings& s, Results& r);
// The same flood through cat, from a file and from a line pty; the runs
// that the session made beside the program's floods are taken as they are.
void bench_cat(const Settings& s, Results& r);
// One run of cat from a file and one from a line pty, each to a terminal
// pty, added to the results' runs.
void cat_beside(const Settings& s, const std::string& bytes, Results& r);

// The same flood on a line whose code is UTF-8 (HARUMO_CODE0=utf-8) and on
// one in Shift-JIS, the programs' floods taken in turn, in the same run.
void bench_code(const Settings& s, Results& r);

// Keys under a flood without a line end on a telnet line, and under the
// same flood on a pty, the programs' floods taken in turn, in the same run.
void bench_telnet(const Settings& s, Results& r);

// One flood into the program's line, timed until its last line shows;
// with keys, keys are typed meanwhile (and those typed before the end
// counted in key_ms).
class Program;
FloodRun flood_once(Program& p, const std::string& bytes, std::vector<double>& key_ms, int& timeouts,
                    bool with_keys = true);

// The flood: lines of the conference, CR LF each, the last one carrying
// the marker; flood_marker() is what shows once it is on the screen. In
// UTF-8 when asked, else in Shift-JIS.
std::string make_flood(int lines, int speakers = 0, bool utf8 = false);
const char* flood_marker();

}  // namespace bench
