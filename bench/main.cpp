// The benchmark of the program: idle cost, output per received line,
// throughput under a flood against cat, key latency under the flood,
// start-up time and memory. Prints a Markdown table and, with --results,
// writes it to a file.
//
//   harumo-bench --dir DIR [--results FILE] [--idle-seconds S]
//                [--trickle-lines N] [--flood-lines N] [--startup-runs N]
//                [--flood-runs N] [--min-keys N] [--pointer-moves N] [--telnet-flood-mib N] [--compiler TEXT] [--commit TEXT] [--quick]
//                [--show-output] [--only startup,session,pointer,cat,code,telnet] [--wrap "COMMAND"]
//
// --wrap runs the program under a command, for profiling, e.g.
//   --only session --wrap "valgrind --tool=callgrind --callgrind-out-file=/tmp/cg.out"
// (the figures are then the profiler's, not the program's).
//
// DIR holds the program (harumo) and its key and help files; the benchmark
// writes CHAT.ENV and its scratch files there.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "benchmarks.h"
#include "children.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: harumo-bench --dir DIR [--results FILE] [--idle-seconds S] [--trickle-lines N]\n"
                 "                    [--flood-lines N] [--startup-runs N] [--flood-runs N] [--min-keys N] [--pointer-moves N]\n"
                 "                    [--telnet-flood-mib N]\n"
                 "                    [--compiler TEXT] [--commit TEXT] [--quick] [--show-output] [--only startup,session,pointer,cat,code,telnet]\n"
                 "                    [--wrap \"COMMAND\"]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    bench::install_child_guard();
    bench::Settings s;
    std::string results_file, compiler, commit;
    std::string only = ",startup,session,pointer,cat,code,telnet,";  // the parts to run
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage();
            return argv[++i];
        };
        if (a == "--dir") s.dir = value();
        else if (a == "--results") results_file = value();
        else if (a == "--idle-seconds") s.idle_seconds = std::atof(value().c_str());
        else if (a == "--trickle-lines") s.trickle_lines = std::atoi(value().c_str());
        else if (a == "--flood-lines") s.flood_lines = std::atoi(value().c_str());
        else if (a == "--startup-runs") s.startup_runs = std::atoi(value().c_str());
        else if (a == "--compiler") compiler = value();
        else if (a == "--commit") commit = value();
        else if (a == "--show-output") s.show_output = true;
        else if (a == "--only") only = "," + value() + ",";
        else if (a == "--flood-runs") s.flood_runs = std::atoi(value().c_str());
        else if (a == "--min-keys") s.min_keys = std::atoi(value().c_str());
        else if (a == "--wrap") s.wrap = value();
        else if (a == "--pointer-moves") s.pointer_moves = std::atoi(value().c_str());
        else if (a == "--telnet-flood-mib") s.telnet_flood_mib = std::atoi(value().c_str());
        else if (a == "--quick") {
            s.idle_seconds = 5;
            s.trickle_lines = 30;
            s.flood_lines = 20000;
            s.startup_runs = 5;
            s.silent_startup_runs = 1;
            s.pointer_moves = 50;
            s.telnet_flood_mib = 20;
        } else usage();
    }
    if (s.dir.empty() || s.trickle_lines < 1 || s.flood_lines < 1 || s.startup_runs < 1 || s.flood_runs < 1) usage();
    if (!s.wrap.empty()) bench::set_patience(50);

    bench::Results r;
    try {
        std::fprintf(stderr, "first run (writes CHAT.ENV)\n");
        bench::prepare_settings(s);
        auto part = [&](const char* name) { return only.find(std::string(",") + name + ",") != std::string::npos; };
        if (part("startup")) {
            std::fprintf(stderr, "start-up, %d runs\n", s.startup_runs);
            bench::bench_startup(s, r);
        }
        if (part("session")) {
            std::fprintf(stderr, "session\n");
            bench::bench_session(s, r);
        }
        if (part("pointer")) {
            std::fprintf(stderr, "pointer, %d moves of each kind\n", s.pointer_moves);
            bench::bench_pointer(s, r);
        }
        if (part("code")) {
            std::fprintf(stderr, "floods on a UTF-8 line and a Shift-JIS line, %d lines\n", s.flood_lines);
            bench::bench_code(s, r);
        }
        if (part("telnet")) {
            std::fprintf(stderr, "keys under floods of %d MiB without a line end, on a telnet line and a pty\n",
                         s.telnet_flood_mib);
            bench::bench_telnet(s, r);
        }
        if (part("cat")) {
            std::fprintf(stderr, "cat, %d lines\n", s.flood_lines);
            bench::bench_cat(s, r);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "harumo-bench: %s\n", e.what());
        return 1;
    }
    const std::string table = bench::format_results(r, bench::describe_machine(compiler, commit));
    std::printf("%s", table.c_str());
    if (!results_file.empty()) {
        std::ofstream out(results_file, std::ios::trunc);
        out << "# Benchmark results\n\n"
               "Written by `bench/run.sh` (see `bench/README.md`); rerun it after changes to the\n"
               "hot paths (received text, windows, the renderer, the key and line polling).\n\n"
            << table;
        if (!out) {
            std::fprintf(stderr, "harumo-bench: cannot write %s\n", results_file.c_str());
            return 1;
        }
    }
    return 0;
}
