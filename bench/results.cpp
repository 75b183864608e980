/*
 * Reduces the collected measurements to medians, percentiles and ratios and prints them as a
 * Markdown table, each target beside its verdict, after a table about the machine. Runs are
 * compared pairwise by their position in the lists, so the lists must stay in the order in which
 * the runs were made. A figure without data becomes NaN, which prints as such and fails its
 * comparison, so it never counts as met. Some optional measurements leave out their rows instead.
 */
#include "results.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Returns the value of the first line that starts with key, cut after the first ':' or '=' and
// stripped of blanks and quotes: PRETTY_NAME="Some System" gives Some System. The key is matched
// as a prefix only. A file that cannot be opened or has no such line gives an empty string. For
// /proc/cpuinfo, which repeats its fields for each processor, the first entry counts.
std::string field_of(const std::string& path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        size_t at = line.find_first_of(":=", key.size());
        if (at == std::string::npos) continue;
        std::string v = line.substr(at + 1);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t' || v.front() == '"')) v.erase(0, 1);
        while (!v.empty() && (v.back() == '"' || v.back() == ' ')) v.pop_back();
        return v;
    }
    return "";
}

// The format must take exactly one double; a result longer than 63 characters is cut off by
// snprintf.
std::string fmt(const char* f, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, f, v);
    return buf;
}

// Callers pass a comparison that is true when the target is reached. Comparisons with NaN are
// false, so a missing figure comes out as missed.
const char* verdict(bool ok) { return ok ? "met" : "**missed**"; }

}  // namespace

Machine describe_machine(const std::string& compiler, const std::string& commit) {
    Machine m;
    m.cpu = field_of("/proc/cpuinfo", "model name");
    m.cores = (int)sysconf(_SC_NPROCESSORS_ONLN);
    struct utsname u {};
    uname(&u);
    m.kernel = std::string(u.sysname) + " " + u.release + " " + u.machine;
    m.os = field_of("/etc/os-release", "PRETTY_NAME");
    // MemTotal is in KiB, for example "16384000 kB": atol stops at the blank, and the division
    // gives 16000 MiB. An empty field gives 0.
    m.memory_mib = std::atol(field_of("/proc/meminfo", "MemTotal").c_str()) / 1024;
    // main() calls this after the measurements, so the load includes what the benchmark itself
    // caused. If the read fails, m.load stays empty and the table leaves out its row.
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five;
    if (loadavg >> one >> five) m.load = one + " / " + five;
    m.compiler = compiler;
    m.commit = commit;
    char buf[64];
    std::time_t t = std::time(nullptr);
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M %Z", std::localtime(&t));
    m.date = buf;
    return m;
}

// Takes its own copy to sort, so the caller's order is kept. The rank counts from 1: of 20 values,
// p = 50 gives rank 10, the tenth smallest. With fewer than 100 values the 99th percentile is
// simply the largest. p must not exceed 100, or the index would pass the end.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // nearest rank
    size_t rank = (size_t)std::ceil(p / 100.0 * (double)v.size());
    // p = 0 gives rank 0; raised to 1 it yields the minimum, which the start-up row uses.
    if (rank < 1) rank = 1;
    return v[rank - 1];
}

// Sorts a copy, because paired_ratio() needs the caller's list in the order of the runs. No runs
// give a default FloodRun.
FloodRun median_run(std::vector<FloodRun> runs) {
    if (runs.empty()) return FloodRun{};
    std::sort(runs.begin(), runs.end(), [](const FloodRun& a, const FloodRun& b) { return a.seconds < b.seconds; });
    // The result is one real run, so its bytes and CPU times belong to its seconds. For an even
    // number the lower of the two middle runs is taken: index 1 of four, index 2 of five.
    FloodRun m = runs[(runs.size() - 1) / 2];
    m.runs = (int)runs.size();
    m.fastest = runs.front().seconds;
    m.slowest = runs.back().seconds;
    return m;
}

// The median of the program's runs' ratios, each to the cat run made just
// before it (from offset on in cat): the machine's pty throughput drifts
// between the runs, and a run and its neighbour meet it in the same state.
static double paired_ratio(const std::vector<FloodRun>& program, const std::vector<FloodRun>& cat, size_t offset) {
    // Runs of 2.0, 3.0 and 2.4 s beside cat runs of 2.0, 2.0 and 3.0 s give the ratios 1.0, 1.5
    // and 0.8, so the result is 1.0; dividing the two medians would give 1.2. Program runs without
    // a partner are left out, as are pairs whose cat time is 0.
    std::vector<double> ratios;
    for (size_t i = 0; i < program.size() && offset + i < cat.size(); ++i)
        if (cat[offset + i].seconds > 0) ratios.push_back(program[i].seconds / cat[offset + i].seconds);
    if (ratios.empty()) return NAN;
    std::sort(ratios.begin(), ratios.end());
    return ratios[(ratios.size() - 1) / 2];
}

std::string format_results(const Results& r, const Machine& m) {
    std::ostringstream o;
    o << "| machine | |\n| --- | --- |\n";
    o << "| CPU | " << m.cpu << " |\n";
    o << "| cores (nproc) | " << m.cores << " |\n";
    o << "| memory | " << m.memory_mib << " MiB |\n";
    o << "| kernel | " << m.kernel << " |\n";
    if (!m.os.empty()) o << "| system | " << m.os << " |\n";
    if (!m.compiler.empty()) o << "| compiler | " << m.compiler << " (Release) |\n";
    if (!m.commit.empty()) o << "| source | " << m.commit << " |\n";
    o << "| run | " << m.date << " |\n";
    if (!m.load.empty()) o << "| load average at the end (1 / 5 min) | " << m.load << " |\n";
    o << "\n";

    o << "| figure | result | target | |\n| --- | --- | --- | --- |\n";
    // idle_cpu_share is a fraction of one core: 0.0015 prints as 0.150 %, and the target of 0.2 %
    // is 0.002 here.
    o << "| 1. idle CPU over " << fmt("%.0f", r.idle_seconds) << " s | " << fmt("%.3f", r.idle_cpu_share * 100)
      << " % of one core (" << fmt("%.1f", r.idle_wakeups_per_s) << " wake-ups/s, " << r.idle_written
      << " bytes to the terminal) | < 0.2 % | " << verdict(r.idle_cpu_share < 0.002) << " |\n";
    // Pointers to the two records, so that the name can be chosen by address. Without any lines
    // the row is missed, whatever its mean says.
    for (const auto* t : {&r.single, &r.five}) {
        const char* name = t == &r.single ? "single stream" : "5 windows";
        // The figure is the mean over the lines; the count of single lines
        // over their own limit shows the spread.
        bool ok = t->lines > 0 && t->written_per_line <= t->limit_per_line;
        o << "| 2. trickle, " << name << " (" << t->lines << " lines) | " << fmt("%.1f", t->written_per_line)
          << " bytes written per line of " << fmt("%.1f", t->utf8_per_line) << " bytes (limit "
          << fmt("%.1f", t->limit_per_line) << "); " << t->within_limit << "/" << t->lines
          << " lines within their own limit"
          << (t->worst_excess > 0 ? ", worst " + std::to_string(t->worst_excess) + " bytes over" : std::string())
          << " | <= 1.3 x line + 32 | " << verdict(ok) << " |\n";
    }
    // Text of one flood's result cell. A negative time means that it was not measured and drops
    // its part; the spread appears only when there was more than one run.
    auto flood_row = [&](const FloodRun& f) {
        std::string s = fmt("%.3f", f.seconds) + " s";
        if (f.runs > 1) s += " (median of " + std::to_string(f.runs) + ", " + fmt("%.3f", f.fastest) + " to " +
                             fmt("%.3f", f.slowest) + ")";
        s += ", " + std::to_string(f.written) + " bytes to its terminal";
        if (f.cpu_seconds >= 0) s += ", " + fmt("%.3f", f.cpu_seconds) + " s CPU";
        if (f.user_seconds >= 0) s += " (" + fmt("%.2f", f.user_seconds) + " s user)";
        if (f.main_seconds >= 0) s += ", " + fmt("%.3f", f.main_seconds) + " s of it in the main thread";
        return s;
    };
    // The ratio against cat from the line decides: cat then takes the
    // program's path exactly. The one against cat from a file is beside it
    // for comparison: that path has one pty, as the program's flood has,
    // so it compares the machine's ptys more than the program.
    const double ratio_file = paired_ratio(r.program_runs, r.cat_file_runs, 0);
    const double ratio_line = paired_ratio(r.program_runs, r.cat_line_runs, 0);
    const std::string paired = "; each the median of the runs' ratios to the `cat` runs just before them";
    o << "| 3. flood: " << r.flood_lines << " lines, " << r.flood_bytes << " bytes, program | "
      << flood_row(r.program) << " | | |\n";
    o << "| 3. flood: `cat` line pty -> terminal pty | " << flood_row(r.cat_line) << " | | |\n";
    o << "| 3. flood: `cat` file -> terminal pty | " << flood_row(r.cat_file) << " | | |\n";
    o << "| 3. flood: ratio program / `cat` | " << fmt("%.2f", ratio_line) << " (against `cat` from the line), "
      << fmt("%.2f", ratio_file) << " (against `cat` from a file)" << paired << " | <= 1.0 | "
      << verdict(ratio_line <= 1.0) << " |\n";
    if (r.program_five.seconds > 0) {
        // The cat runs beside the five-window floods follow those beside the single-window ones in
        // the same lists. After 5 single-window runs, the first five-window run is paired with cat
        // run 5, counted from 0. If there are no cat runs from there on, the ratio is NaN.
        const size_t after = r.program_runs.size();
        const double five_line = paired_ratio(r.program_five_runs, r.cat_line_runs, after);
        const double five_file = paired_ratio(r.program_five_runs, r.cat_file_runs, after);
        o << "| 3. flood in 5 windows, 7 speakers, automatic windows on, program | " << flood_row(r.program_five)
          << " | | |\n";
        o << "| 3. flood in 5 windows: ratio program / `cat` | " << fmt("%.2f", five_line)
          << " (against `cat` from the line), " << fmt("%.2f", five_file) << " (against `cat` from a file)" << paired
          << " | <= 1.0 | " << verdict(five_line <= 1.0) << " |\n";
    }
    if (r.code_utf8.seconds > 0) {
        // The Shift-JIS runs take the place of cat here. bench_code() makes the Shift-JIS run
        // first in each turn, so equal indices are neighbours in time.
        const double ratio = paired_ratio(r.code_utf8_runs, r.code_sjis_runs, 0);
        o << "| 3. flood on a UTF-8 line (`HARUMO_CODE0=utf-8`): " << r.code_lines << " lines, " << r.code_utf8_bytes
          << " bytes, program | " << flood_row(r.code_utf8) << " | | |\n";
        o << "| 3. the same flood on a Shift-JIS line, in turn with it: " << r.code_sjis_bytes << " bytes, program | "
          << flood_row(r.code_sjis) << " | | |\n";
        o << "| 3. flood: ratio UTF-8 / Shift-JIS | " << fmt("%.2f", ratio)
          << "; the median of the UTF-8 runs' ratios to the Shift-JIS runs just before them | <= 1.5 | "
          << verdict(ratio <= 1.5) << " |\n";
    }
    // The verdict multiplies instead of dividing, so with no cat bytes it is missed without a
    // division by zero, while the printed ratio is NaN.
    o << "| 3. flood: terminal bytes program / `cat` | "
      << fmt("%.4f", r.cat_line.written ? (double)r.program.written / (double)r.cat_line.written : NAN)
      << " | far fewer: < 0.1 | " << verdict(r.program.written * 10 < r.cat_line.written) << " |\n";
    // A good 99th percentile is not enough for the verdict below: a single key that timed out also
    // makes it missed.
    const double p50 = percentile(r.key_ms, 50), p99 = percentile(r.key_ms, 99);
    o << "| 4. key to screen under flood (" << r.key_ms.size() << " keys in " << r.key_floods << " floods"
      << (r.key_timeouts ? ", " + std::to_string(r.key_timeouts) + " not seen in 1 s" : std::string()) << ") | median "
      << fmt("%.2f", p50) << " ms, 99th percentile " << fmt("%.2f", p99) << " ms, max "
      << fmt("%.2f", percentile(r.key_ms, 100)) << " ms | p99 < 20 ms | "
      << verdict(p99 < 20 && r.key_timeouts == 0) << " |\n";
    // Both lists are needed, because the second row divides the telnet percentile by the pty one.
    if (!r.telnet_key_ms.empty() && !r.telnet_pty_key_ms.empty()) {
        const double t99 = percentile(r.telnet_key_ms, 99), p99_pty = percentile(r.telnet_pty_key_ms, 99);
        auto timeouts = [](int n) { return n ? ", " + std::to_string(n) + " not seen in 1 s" : std::string(); };
        o << "| 4. key to screen under a flood of " << fmt("%.0f", r.telnet_flood_bytes / 1048576.0)
          << " MiB without a line end on a telnet line (" << r.telnet_key_ms.size() << " keys in " << r.telnet_floods
          << " floods" << timeouts(r.telnet_key_timeouts) << ") | median " << fmt("%.2f", percentile(r.telnet_key_ms, 50))
          << " ms, 99th percentile " << fmt("%.2f", t99) << " ms, max " << fmt("%.2f", percentile(r.telnet_key_ms, 100))
          << " ms | p99 < 20 ms | " << verdict(t99 < 20 && r.telnet_key_timeouts == 0) << " |\n";
        o << "| 4. the same flood on a pty, in turn with it (" << r.telnet_pty_key_ms.size() << " keys in "
          << r.telnet_floods << " floods" << timeouts(r.telnet_pty_key_timeouts) << ") | median "
          << fmt("%.2f", percentile(r.telnet_pty_key_ms, 50)) << " ms, 99th percentile " << fmt("%.2f", p99_pty)
          << " ms, max " << fmt("%.2f", percentile(r.telnet_pty_key_ms, 100)) << " ms; p99 telnet / pty "
          << fmt("%.2f", p99_pty > 0 ? t99 / p99_pty : NAN) << " | (for comparison) | |\n";
    }
    // An unanswered input has no entry in ms, so the percentile alone would hide it; the verdict
    // therefore also asks for a count of 0. That count is shared by the menu keys and both kinds
    // of pointer move, so one miss in any of them fails every row with a target. An empty list
    // gives no row.
    auto latency_row = [&](const char* what, const std::vector<double>& ms, bool target) {
        if (ms.empty()) return;
        const double q99 = percentile(ms, 99);
        o << "| 4. " << what << " (" << ms.size() << ") | median " << fmt("%.2f", percentile(ms, 50))
          << " ms, 99th percentile " << fmt("%.2f", q99) << " ms, max " << fmt("%.2f", percentile(ms, 100)) << " ms | "
          << (target ? "p99 < 20 ms | " + std::string(verdict(q99 < 20 && r.pointer_unanswered == 0)) : std::string("(for comparison) |"))
          << " |\n";
    };
    latency_row("key to screen in a menu, idle", r.menu_key_ms, false);
    // The string built here is a temporary that lives until the end of the whole call, so its
    // c_str() stays valid inside latency_row().
    latency_row(r.pointer_unanswered ? ("pointer to screen in a menu, idle, " + std::to_string(r.pointer_unanswered) +
                                        " moves not answered in 1 s").c_str()
                                     : "pointer to screen in a menu, idle",
                r.pointer_menu_ms, true);
    latency_row("pointer to screen over the labels, idle", r.pointer_label_ms, true);
    const double s50 = percentile(r.startup_ms, 50);
    o << "| 5. start-up to the prompt, CHAT.ENV and CHAT.SEL in place (" << r.startup_ms.size() << " runs) | median " << fmt("%.1f", s50)
      << " ms (min " << fmt("%.1f", percentile(r.startup_ms, 0)) << ", max "
      << fmt("%.1f", percentile(r.startup_ms, 100)) << ") | < 50 ms | " << verdict(s50 < 50) << " |\n";
    if (!r.startup_silent_ms.empty())
        o << "| 5. start-up, terminal answering no query (" << r.startup_silent_ms.size() << " runs) | median "
          << fmt("%.1f", percentile(r.startup_silent_ms, 50)) << " ms | (for comparison) | |\n";
    if (!r.startup_no_selection_ms.empty())
        o << "| 5. start-up without CHAT.SEL (its message box) (" << r.startup_no_selection_ms.size()
          << " runs) | median " << fmt("%.1f", percentile(r.startup_no_selection_ms, 50))
          << " ms | (for comparison) | |\n";
    // The figure is shown in MiB, but the limit is 10,000,000 bytes, about 9.54 MiB: 9765 KiB is
    // met, 9766 KiB is missed.
    o << "| 5. peak resident memory | " << fmt("%.1f", r.peak_rss_kib / 1024.0) << " MiB after the flood ("
      << fmt("%.1f", r.startup_rss_kib / 1024.0) << " MiB at the prompt) | < 10 MB | "
      << verdict(r.peak_rss_kib * 1024.0 < 10e6) << " |\n";
    return o.str();
}

}  // namespace bench
