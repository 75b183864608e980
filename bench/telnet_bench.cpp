// Keys under a flood of text without a line end on a telnet line, beside
// the same flood on a pty. A telnet line is read by the program itself
// (its protocol is answered as it is read), a pty by a thread of its own;
// the keys must be answered as fast on both. The two take turns, each in a
// program of its own started for it, so that both meet the machine in the
// same state.
#include <cstdio>

#include "benchmarks.h"
#include "program.h"

namespace bench {

namespace {

// Bytes neither the typed keys nor the telnet protocol use (no FFh).
constexpr char FLOOD_BYTE = 'x';
// Each kind of line gets this many floods at most, more than one when the
// keys typed under the first are too few.
constexpr int MAX_FLOODS = 10;

}  // namespace

void bench_telnet(const Settings& s, Results& r) {
    // The run without a line end, then a line end and the marker's line:
    // the flood is over once the marker shows.
    const std::string bytes = std::string((size_t)s.telnet_flood_mib << 20, FLOOD_BYTE) + "\r\n" + make_flood(1);
    r.telnet_flood_bytes = bytes.size();
    for (int n = 0; n < MAX_FLOODS; ++n) {
        if (n >= 1 && (int)r.telnet_key_ms.size() >= s.min_keys && (int)r.telnet_pty_key_ms.size() >= s.min_keys)
            break;
        for (const bool telnet : {false, true}) {
            ProgramOptions o;
            o.dir = s.dir;
            o.wrap = s.wrap;
            o.telnet = telnet;
            Program p(o);
            p.wait_prompt();
            std::vector<double>& keys = telnet ? r.telnet_key_ms : r.telnet_pty_key_ms;
            const size_t before = keys.size();
            FloodRun f = flood_once(p, bytes, keys, telnet ? r.telnet_key_timeouts : r.telnet_pty_key_timeouts);
            p.stop();
            std::fprintf(stderr, "    %s: %.3f s, %zu keys\n", telnet ? "telnet" : "pty", f.seconds, keys.size() - before);
        }
        ++r.telnet_floods;
    }
}

}  // namespace bench
