/*
 * Reads CPU time, memory and context switches of a process from /proc. cpu_ns() and
 * context_switches() add up figures over the directories that tasks() lists, while the others read
 * a single file. A file that cannot be read counts as empty and its figure becomes 0, so a process
 * that has ended raises no error here.
 */
#include "proc_stats.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The newline in front ties the name to the start of a line, and the 2 added skips that newline
// and the colon; atol passes over the blanks and stops at the unit.
long status_field(pid_t pid, const char* name) {
    std::string s = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = s.find(std::string("\n") + name + ":");
    if (at == std::string::npos) return 0;
    return std::atol(s.c_str() + at + std::strlen(name) + 2);
}

struct Ticks {
    unsigned long long user = 0, system = 0;
};

Ticks cpu_ticks(pid_t pid) {
    Ticks t;
    std::string st = read_file("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold blanks or parentheses, so the last one is
    // sought; the text after it starts at field 3.
    size_t close = st.rfind(')');
    if (close == std::string::npos) return t;
    std::istringstream in(st.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) t.user = std::stoull(field);
        if (i == 15) t.system = std::stoull(field);
    }
    return t;
}

// The process's threads (its task directories), the main thread first.
std::vector<std::string> tasks(pid_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    std::vector<std::string> out{dir + "/" + std::to_string(pid)};
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' && std::atol(e->d_name) != pid) out.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    return out;
}

// At 100 ticks per second, 250 ticks give 2,500,000,000 ns.
uint64_t ticks_ns(unsigned long long ticks) {
    return ticks * 1000000000ull / (unsigned long long)sysconf(_SC_CLK_TCK);
}

}  // namespace

uint64_t cpu_ns(pid_t pid) {
    // A task's schedstat is its own: the threads' are added up.
    uint64_t sum = 0;
    bool exact = true;
    for (const std::string& task : tasks(pid)) {
        const std::string sched = read_file(task + "/schedstat");
        // One unreadable schedstat discards the sum, and the coarser process-wide ticks are used
        // instead.
        if (sched.empty()) exact = false;
        sum += std::strtoull(sched.c_str(), nullptr, 10);
    }
    if (exact) return sum;
    const Ticks t = cpu_ticks(pid);
    return ticks_ns(t.user + t.system);
}

uint64_t main_thread_cpu_ns(pid_t pid) {
    const std::string sched = read_file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    return std::strtoull(sched.c_str(), nullptr, 10);
}

uint64_t user_ns(pid_t pid) { return ticks_ns(cpu_ticks(pid).user); }

long peak_rss_kib(pid_t pid) { return status_field(pid, "VmHWM"); }
long rss_kib(pid_t pid) { return status_field(pid, "VmRSS"); }

long context_switches(pid_t pid) {
    long sum = 0;
    for (const std::string& task : tasks(pid)) {
        const std::string s = read_file(task + "/status");
        // Without the leading newline the first name would also match inside
        // nonvoluntary_ctxt_switches.
        for (const char* name : {"\nvoluntary_ctxt_switches:", "\nnonvoluntary_ctxt_switches:"}) {
            const size_t at = s.find(name);
            if (at != std::string::npos) sum += std::atol(s.c_str() + at + std::strlen(name));
        }
    }
    return sum;
}

}  // namespace bench
