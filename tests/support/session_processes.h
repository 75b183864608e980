// The processes of a session as /proc lists them, for tests that check
// that nothing of a command was left running.
#pragma once
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// One process as its /proc/PID/stat tells it.
struct ProcessStat {
    pid_t pid = 0;
    char state = 0;
    long parent = 0, group = 0, session = 0;
};

// Every process /proc lists now, each read at once (a process that ends
// meanwhile fails its read and is left out).
inline std::vector<ProcessStat> process_table() {
    std::vector<ProcessStat> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char buf[1024];
        ssize_t n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n <= 0) continue;
        const std::string stat(buf, (size_t)n);
        size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 1));
        ProcessStat p;
        p.pid = std::stoi(name);
        rest >> p.state >> p.parent >> p.group >> p.session;
        out.push_back(p);
    }
    return out;
}

// The live (not zombie) processes of session sid.
inline std::vector<pid_t> live_in_session(pid_t sid) {
    std::vector<pid_t> out;
    for (const ProcessStat& p : process_table())
        if (p.session == sid && p.state != 'Z' && p.state != 'X') out.push_back(p.pid);
    return out;
}

// The children of pid, zombies included.
inline std::vector<pid_t> children_of(pid_t pid) {
    std::vector<pid_t> out;
    for (const ProcessStat& p : process_table())
        if (p.parent == pid) out.push_back(p.pid);
    return out;
}

// How many pty masters pid holds open.
inline int pty_masters_of(pid_t pid) {
    int count = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (target == "/dev/ptmx" || target == "/dev/pts/ptmx") ++count;
    }
    return count;
}

// Whether session sid has no live process within ms.
inline bool session_gone_within(pid_t sid, int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!live_in_session(sid).empty()) {
        if (std::chrono::steady_clock::now() > until) return false;
        usleep(20000);
    }
    return true;
}

}  // namespace test_support
