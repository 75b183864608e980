// One session of the program: idle, a trickle of lines in the single
// stream and in the 5-window layout, then the flood with keys typed
// meanwhile.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "program.h"
#include "proc_stats.h"

namespace bench {
namespace {

constexpr const char* KEY_F2 = "\x1bOQ";    // the single stream in the sample key file
constexpr const char* KEY_F5 = "\x1b[15~";  // the 5-window layout
// Typed under the flood: letters that neither the conference text, the
// flood's marker nor the renderer's sequences contain.
constexpr const char* TYPED = "ABCIPQRTUVWXYZ";
constexpr milliseconds QUIET(60);

double seconds_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Control bytes shown as \xNN, for --show-output.
std::string escaped(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += (char)c;
        }
    }
    return out;
}

void settle(Program& p) {
    if (!p.term().wait_quiet(milliseconds(300), patience(5000)))
        throw std::runtime_error("the program's output did not settle");
}

// After a key: the program's answer, then quiet.
void settle_after(Program& p, uint64_t before) {
    if (!p.term().wait_for_output(before, patience(3000)))
        throw std::runtime_error("the program did not answer a key");
    settle(p);
}

void measure_idle(const Settings& s, Program& p, Results& r) {
    settle(p);
    const pid_t pid = p.pid();
    uint64_t cpu0 = cpu_ns(pid);
    long cs0 = context_switches(pid);
    uint64_t bytes0 = p.term().total();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(s.idle_seconds));
    uint64_t cpu1 = cpu_ns(pid);
    long cs1 = context_switches(pid);
    auto t1 = Clock::now();
    const double wall = seconds_between(t0, t1);
    r.idle_seconds = wall;
    r.idle_cpu_share = (double)(cpu1 - cpu0) / 1e9 / wall;
    r.idle_wakeups_per_s = (double)(cs1 - cs0) / wall;
    r.idle_written = p.term().total() - bytes0;
}

// A line from every speaker, so that the members are known (and rung in)
// and the windows taken before anything is counted.
void warm_up(Program& p, ConferenceText& text) {
    static int round = 0;
    ++round;
    const uint64_t before = p.term().total();
    std::string last;
    for (int i = 0; i < ConferenceText::speakers(); ++i) {
        last = "%w" + std::to_string(round) + "w" + std::to_string(i) + "%";
        p.send_line(text.from(i, "hello " + last).sjis);
    }
    if (!p.term().wait_for(last, before, patience(3000))) throw std::runtime_error("warm-up lines not shown");
    settle(p);
}

void trickle(const Settings& s, Program& p, ConferenceText& text, int first_tag, TrickleResult& t) {
    long written = 0, utf8 = 0;
    double limit = 0;
    for (int i = 0; i < s.trickle_lines; ++i) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%%%04d%%", first_tag + i);
        ConferenceLine l = text.next(tag);
        const uint64_t before = p.term().total();
        p.send_line(l.sjis);
        if (!p.term().wait_for(tag, before, patience(3000)))
            throw std::runtime_error(std::string("trickle line ") + tag + " not shown");
        p.term().wait_quiet(QUIET, patience(3000));
        const long out = (long)(p.term().total() - before);
        if (s.show_output) std::fprintf(stderr, "%s\n    -> %ld bytes: %s\n", l.utf8.c_str(), out,
                                        escaped(p.term().slice(before, before + (uint64_t)out)).c_str());
        const double line_limit = 1.3 * (double)l.utf8.size() + 32;
        written += out;
        utf8 += (long)l.utf8.size();
        limit += line_limit;
        if (out <= line_limit) ++t.within_limit;
        t.worst_excess = std::max(t.worst_excess, (long)(out - line_limit + 0.999));
    }
    t.lines = s.trickle_lines;
    t.written_per_line = (double)written / t.lines;
    t.utf8_per_line = (double)utf8 / t.lines;
    t.limit_per_line = limit / t.lines;
}

struct KeySample {
    Clock::time_point typed;
    double ms;
};

// Types keys one at a time while the flood runs, each once the one before
// has shown; after a round of distinct letters, deletes them again (and
// gives the deletion time to show, so that a letter typed again in the
// same column is new on the screen).
void type_keys(Program& p, const std::atomic<bool>& done, std::vector<KeySample>& samples, int& timeouts) {
    const std::string keys = TYPED;
    while (!done) {
        int typed = 0;
        for (char k : keys) {
            if (done) break;
            const uint64_t from = p.term().total();
            const auto t = Clock::now();
            p.type(std::string(1, k));
            ++typed;
            if (auto hit = p.term().wait_for(std::string(1, k), from, patience(1000)))
                samples.push_back({t, std::chrono::duration<double, std::milli>(hit->at - t).count()});
            else
                ++timeouts;
            std::this_thread::sleep_for(milliseconds(5));
        }
        p.type(std::string((size_t)typed, '\x7f'));
        std::this_thread::sleep_for(milliseconds(100));
    }
}

}  // namespace

// One flood into the line, keys typed meanwhile; only keys typed before
// the last line showed count.
FloodRun flood_once(Program& p, const std::string& bytes, std::vector<double>& key_ms, int& timeouts,
                    bool with_keys) {
    settle(p);
    const pid_t pid = p.pid();
    const uint64_t from = p.term().total();
    const uint64_t cpu0 = cpu_ns(pid), user0 = user_ns(pid), main0 = main_thread_cpu_ns(pid);
    std::atomic<bool> done{false};
    std::vector<KeySample> samples;
    int lost = 0;

    const auto t0 = Clock::now();
    std::thread writer([&] { p.send_raw(bytes.data(), bytes.size()); });
    std::thread keys([&] {
        if (with_keys) type_keys(p, done, samples, lost);
    });
    auto hit = p.term().wait_for(flood_marker(), from, patience(600000));
    done = true;
    keys.join();
    writer.join();
    if (!hit) throw std::runtime_error("the flood's last line never showed");
    FloodRun f;
    f.name = "program";
    f.seconds = seconds_between(t0, hit->at);
    f.written = hit->end - from;
    f.cpu_seconds = (double)(cpu_ns(pid) - cpu0) / 1e9;
    f.user_seconds = (double)(user_ns(pid) - user0) / 1e9;
    if (main0 > 0) f.main_seconds = (double)(main_thread_cpu_ns(pid) - main0) / 1e9;
    for (const KeySample& k : samples)
        if (k.typed < hit->at) key_ms.push_back(k.ms);
    timeouts += lost;
    return f;
}

namespace {

// A timed flood and the runs of cat just before it, as they go.
void tell_pair(const FloodRun& f, const Results& r) {
    std::fprintf(stderr, "    %.3f s (%.3f s CPU, %.3f s of it the main thread's); cat from the line %.3f s, from a file %.3f s\n",
                 f.seconds, f.cpu_seconds, f.main_seconds, r.cat_line_runs.back().seconds, r.cat_file_runs.back().seconds);
}

void flood(const Settings& s, Program& p, Results& r) {
    const std::string bytes = make_flood(s.flood_lines);
    r.flood_lines = s.flood_lines;
    r.flood_bytes = bytes.size();
    std::vector<FloodRun> timed;
    constexpr int MAX_FLOODS = 20;
    for (int n = 0; n < MAX_FLOODS; ++n) {
        if (n >= s.flood_runs && (int)r.key_ms.size() >= s.min_keys) break;
        if (n < s.flood_runs) cat_beside(s, bytes, r);
        FloodRun f = flood_once(p, bytes, r.key_ms, r.key_timeouts);
        if (n < s.flood_runs) {
            timed.push_back(f);
            tell_pair(f, r);
        }
        ++r.key_floods;
    }
    r.program = median_run(timed);
    r.program_runs = timed;
    settle(p);
    r.peak_rss_kib = peak_rss_kib(p.pid());
}

// The same flood in the 5-window layout from 7 speakers: every line goes
// to its speaker's window, the others' window or a window taken anew.
void flood_five(const Settings& s, Program& p, Results& r) {
    const std::string bytes = make_flood(s.flood_lines, 7);
    const std::string cat_bytes = make_flood(s.flood_lines);  // the same cat figure as the single stream's
    std::vector<FloodRun> timed;
    std::vector<double> no_keys;
    int no_timeouts = 0;
    for (int n = 0; n < s.flood_runs; ++n) {
        cat_beside(s, cat_bytes, r);
        timed.push_back(flood_once(p, bytes, no_keys, no_timeouts, false));
        tell_pair(timed.back(), r);
    }
    r.program_five = median_run(timed);
    r.program_five_runs = timed;
}

}  // namespace

void bench_session(const Settings& s, Results& r) {
    ProgramOptions o;
    o.dir = s.dir;
    o.wrap = s.wrap;
    Program p(o);
    p.wait_prompt();
    std::fprintf(stderr, "  idle for %.0f s\n", s.idle_seconds);
    measure_idle(s, p, r);

    ConferenceText text(7);
    std::fprintf(stderr, "  trickle, single stream\n");
    warm_up(p, text);
    trickle(s, p, text, 0, r.single);

    std::fprintf(stderr, "  trickle, 5 windows\n");
    uint64_t before = p.term().total();
    p.type(KEY_F5);
    settle_after(p, before);
    warm_up(p, text);
    trickle(s, p, text, 5000, r.five);
    before = p.term().total();
    p.type(KEY_F2);
    settle_after(p, before);

    std::fprintf(stderr, "  floods of %d lines with keys\n", s.flood_lines);
    flood(s, p, r);

    std::fprintf(stderr, "  floods of %d lines in 5 windows\n", s.flood_lines);
    before = p.term().total();
    p.type(KEY_F5);
    settle_after(p, before);
    flood_five(s, p, r);
    p.stop();
    r.cat_file = median_run(r.cat_file_runs);
    r.cat_line = median_run(r.cat_line_runs);
}

}  // namespace bench
