// The flood on a line whose character code is UTF-8, beside the same flood
// on a Shift-JIS line: the program converts every received byte at the
// line, and that must not cost the flood much. The two take turns, each in
// a program of its own started for it (one settings directory holds one
// program), so that both meet the machine in the same state.
#include <cstdio>

#include "benchmarks.h"
#include "program.h"

namespace bench {

void bench_code(const Settings& s, Results& r) {
    const std::string sjis = make_flood(s.flood_lines);
    const std::string utf8 = make_flood(s.flood_lines, 0, true);
    r.code_lines = s.flood_lines;
    r.code_sjis_bytes = sjis.size();
    r.code_utf8_bytes = utf8.size();
    std::vector<double> no_keys;
    int no_timeouts = 0;
    for (int n = 0; n < s.flood_runs; ++n) {
        for (const bool in_utf8 : {false, true}) {
            ProgramOptions o;
            o.dir = s.dir;
            o.wrap = s.wrap;
            if (in_utf8) o.code = "utf-8";
            Program p(o);
            p.wait_prompt();
            FloodRun f = flood_once(p, in_utf8 ? utf8 : sjis, no_keys, no_timeouts, false);
            p.stop();
            f.name = in_utf8 ? "utf-8" : "sjis";
            (in_utf8 ? r.code_utf8_runs : r.code_sjis_runs).push_back(f);
            std::fprintf(stderr, "    %s: %.3f s (%.3f s CPU, %.3f s of it the main thread's)\n", f.name.c_str(),
                         f.seconds, f.cpu_seconds, f.main_seconds);
        }
    }
    r.code_sjis = median_run(r.code_sjis_runs);
    r.code_utf8 = median_run(r.code_utf8_runs);
}

}  // namespace bench
