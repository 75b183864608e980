// Start-up: from the exec to the prompt on the terminal, and the memory the
// program holds once it waits. The program's directory holds CHAT.ENV and
// a selection file, as after a first run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "benchmarks.h"
#include "program.h"
#include "proc_stats.h"

namespace bench {
namespace {

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double one_start(const Settings& s, bool answer, long* rss) {
    ProgramOptions o;
    o.dir = s.dir;
    o.answer_queries = answer;
    Program p(o);
    auto at = p.wait_prompt();
    double ms = ms_between(p.started(), at);
    if (rss) {
        p.term().wait_quiet(milliseconds(100), milliseconds(2000));
        *rss = peak_rss_kib(p.pid());
    }
    p.stop();
    return ms;
}

}  // namespace

// A selection file of a few canned messages, unless the program's own is
// there: without one, every start shows a one-second message box about it.
void write_selection_file(const Settings& s) {
    if (std::filesystem::exists(s.dir + "/CHAT.SEL")) return;
    std::ofstream out(s.dir + "/CHAT.SEL", std::ios::binary | std::ios::trunc);
    for (const char* line : {"こんにちは", "よろしくお願いします", "また明日"}) out << to_sjis(line) << "\r\n";
    if (!out) throw std::runtime_error("cannot write CHAT.SEL");
}

void prepare_settings(const Settings& s) {
    std::filesystem::remove(s.dir + "/CHAT.ENV");
    write_selection_file(s);
    ProgramOptions o;
    o.dir = s.dir;
    o.wrap = s.wrap;
    Program p(o);
    p.wait_prompt(milliseconds(8000));
    p.term().wait_quiet(milliseconds(200), patience(3000));
    p.stop();
    if (!std::filesystem::exists(s.dir + "/CHAT.ENV")) throw std::runtime_error("the program wrote no CHAT.ENV");
}

void bench_startup(const Settings& s, Results& r) {
    one_start(s, true, nullptr);  // warm the page cache
    for (int i = 0; i < s.startup_runs; ++i) {
        long rss = 0;
        r.startup_ms.push_back(one_start(s, true, i == 0 ? &rss : nullptr));
        if (i == 0) r.startup_rss_kib = rss;
    }
    for (int i = 0; i < s.silent_startup_runs; ++i) r.startup_silent_ms.push_back(one_start(s, false, nullptr));
    const std::string sel = s.dir + "/CHAT.SEL", aside = s.dir + "/CHAT.SEL.aside";
    std::filesystem::rename(sel, aside);
    for (int i = 0; i < s.silent_startup_runs; ++i) r.startup_no_selection_ms.push_back(one_start(s, true, nullptr));
    std::filesystem::rename(aside, sel);
}

}  // namespace bench
