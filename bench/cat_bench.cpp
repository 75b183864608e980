// What a plain terminal does with the flood: cat copies the bytes to a
// terminal pty of the same kind, read and discarded by the benchmark in the
// same way. Once from a file (the terminal's speed alone), once from a line
// pty written as fast as it takes them (the program's path exactly).
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "children.h"
#include "proc_stats.h"
#include "pty_pair.h"
#include "terminal_reader.h"

namespace bench {
namespace {

std::string cat_path() { return access("/bin/cat", X_OK) == 0 ? "/bin/cat" : "/usr/bin/cat"; }

double cpu_of(const struct rusage& u) {
    return (double)u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + (double)u.ru_stime.tv_sec +
           u.ru_stime.tv_usec / 1e6;
}

void write_all(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= (size_t)w;
        } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

FloodRun cat_from_file(const Settings& s, const std::string& bytes) {
    const std::string file = s.dir + "/flood.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + file);
    }
    PtyPair term = open_pty(25, 80, true);
    TerminalReader reader(term.master, false);
    Spawn sp;
    sp.argv = {cat_path(), file};
    sp.stdout_fd = term.slave;
    const auto t0 = Clock::now();
    Child cat(sp);
    auto hit = reader.wait_for(flood_marker(), 0, milliseconds(600000));
    if (!hit) throw std::runtime_error("cat's flood never ended");
    cat.wait(milliseconds(5000));
    FloodRun f;
    f.name = "cat file";
    f.seconds = std::chrono::duration<double>(hit->at - t0).count();
    reader.wait_quiet(milliseconds(50), milliseconds(2000));
    f.written = reader.total();
    f.cpu_seconds = cpu_of(cat.usage());
    return f;
}

FloodRun cat_from_line(const std::string& bytes) {
    PtyPair line = open_pty(25, 80, true);
    PtyPair term = open_pty(25, 80, true);
    TerminalReader reader(term.master, false);
    Spawn sp;
    sp.argv = {cat_path()};
    sp.stdin_fd = line.slave;
    sp.stdout_fd = term.slave;
    Child cat(sp);
    std::this_thread::sleep_for(milliseconds(50));  // cat is up and reading, as the program was
    const uint64_t cpu0 = cpu_ns(cat.pid()), user0 = user_ns(cat.pid());
    const auto t0 = Clock::now();
    std::thread writer([&] { write_all(line.master, bytes); });
    auto hit = reader.wait_for(flood_marker(), 0, milliseconds(600000));
    writer.join();
    if (!hit) throw std::runtime_error("cat's flood never ended");
    FloodRun f;
    f.name = "cat line";
    f.seconds = std::chrono::duration<double>(hit->at - t0).count();
    f.cpu_seconds = (double)(cpu_ns(cat.pid()) - cpu0) / 1e9;
    f.user_seconds = (double)(user_ns(cat.pid()) - user0) / 1e9;
    reader.wait_quiet(milliseconds(50), milliseconds(2000));
    f.written = reader.total();
    cat.stop(milliseconds(1000));
    return f;
}

}  // namespace

void cat_beside(const Settings& s, const std::string& bytes, Results& r) {
    r.cat_file_runs.push_back(cat_from_file(s, bytes));
    r.cat_line_runs.push_back(cat_from_line(bytes));
}

void bench_cat(const Settings& s, Results& r) {
    // Without the session's runs beside the program's floods, here.
    if (r.cat_line_runs.empty()) {
        const std::string bytes = make_flood(s.flood_lines);
        for (int i = 0; i < s.flood_runs; ++i) cat_beside(s, bytes, r);
    }
    r.cat_file = median_run(r.cat_file_runs);
    r.cat_line = median_run(r.cat_line_runs);
}

}  // namespace bench
