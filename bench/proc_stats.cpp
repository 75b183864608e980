#include "proc_stats.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {
namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

long status_field(pid_t pid, const char* name) {
    std::string s = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = s.find(std::string("\n") + name + ":");
    if (at == std::string::npos) return 0;
    return std::atol(s.c_str() + at + std::strlen(name) + 2);
}

}  // namespace

uint64_t cpu_ns(pid_t pid) {
    std::string sched = read_file("/proc/" + std::to_string(pid) + "/schedstat");
    if (!sched.empty()) return std::strtoull(sched.c_str(), nullptr, 10);
    std::string st = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = st.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream in(st.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return (utime + stime) * 1000000000ull / (unsigned long long)sysconf(_SC_CLK_TCK);
}

long peak_rss_kib(pid_t pid) { return status_field(pid, "VmHWM"); }
long rss_kib(pid_t pid) { return status_field(pid, "VmRSS"); }

long context_switches(pid_t pid) {
    return status_field(pid, "voluntary_ctxt_switches") + status_field(pid, "nonvoluntary_ctxt_switches");
}

}  // namespace bench
