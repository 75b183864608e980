// The figures one benchmark run collects, and their table.
#pragma once
#include <string>
#include <vector>

namespace bench {

struct TrickleResult {
    int lines = 0;
    double written_per_line = 0;  // bytes the program wrote to its terminal
    double utf8_per_line = 0;     // bytes of the line itself
    double limit_per_line = 0;    // 1.3 x the line + 32, on average
    int within_limit = 0;         // lines whose own output kept to their limit
    long worst_excess = 0;        // most bytes over a line's limit (<= 0: none over)
};

struct FloodRun {
    std::string name;
    double seconds = 0;
    unsigned long long written = 0;  // bytes to its terminal
    double cpu_seconds = -1;         // the process's CPU time, where measured
    double user_seconds = -1;        // the user part of it
    double main_seconds = -1;        // the main thread's part of it (the line has a thread of its own)
    int runs = 1;                    // the median of this many
    double fastest = 0, slowest = 0;
};

// The run of median time, with the spread of all.
FloodRun median_run(std::vector<FloodRun> runs);

struct Results {
    // idle
    double idle_seconds = 0;
    double idle_cpu_share = 0;  // of one core
    double idle_wakeups_per_s = 0;
    unsigned long long idle_written = 0;
    // trickle
    TrickleResult single, five;
    // flood
    int flood_lines = 0;
    unsigned long long flood_bytes = 0;  // Shift-JIS bytes on the line
    FloodRun program, cat_file, cat_line;
    // cat from a file and from a line pty, each pair of runs just before one
    // of the program's timed floods (both layouts), so that both meet the
    // machine in the same state
    std::vector<FloodRun> cat_file_runs, cat_line_runs;
    FloodRun program_five;  // the 5-window layout, 7 speakers, no keys typed
    // the program's timed floods in order, the single stream's and then the
    // 5-window layout's: run i had cat_*_runs[i] just before it
    std::vector<FloodRun> program_runs, program_five_runs;
    // the flood on a line in UTF-8, and in Shift-JIS, in turn: run i of
    // the one beside run i of the other
    int code_lines = 0;
    unsigned long long code_utf8_bytes = 0, code_sjis_bytes = 0;
    FloodRun code_utf8, code_sjis;
    std::vector<FloodRun> code_utf8_runs, code_sjis_runs;
    // keys under a flood without a line end, on a telnet line and on a pty
    // in turn with it
    unsigned long long telnet_flood_bytes = 0;
    std::vector<double> telnet_key_ms, telnet_pty_key_ms;
    int telnet_key_timeouts = 0, telnet_pty_key_timeouts = 0;
    int telnet_floods = 0;  // floods of each
    // keys under flood
    std::vector<double> key_ms;
    int key_timeouts = 0;
    int key_floods = 0;  // floods the keys were typed under
    // the pointer, idle, with the mouse on
    std::vector<double> menu_key_ms;       // Down / Up in a menu
    std::vector<double> pointer_menu_ms;   // a move to the other item of the menu
    std::vector<double> pointer_label_ms;  // a move to another label
    int pointer_unanswered = 0;
    // start-up
    std::vector<double> startup_ms;
    std::vector<double> startup_silent_ms;  // a terminal that answers no query
    std::vector<double> startup_no_selection_ms;  // no CHAT.SEL beside the program
    long startup_rss_kib = 0;
    long peak_rss_kib = 0;
};

struct Machine {
    std::string cpu, kernel, os, compiler, commit, date, load;
    int cores = 0;
    long memory_mib = 0;
};

Machine describe_machine(const std::string& compiler, const std::string& commit);
double percentile(std::vector<double> v, double p);
// The table as Markdown, with the machine.
std::string format_results(const Results& r, const Machine& m);

}  // namespace bench
