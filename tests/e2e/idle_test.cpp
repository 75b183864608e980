// The program waiting for keys and text must not keep a processor busy.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

// User plus system CPU time of a process so far, in seconds; negative when
// it cannot be read.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    size_t paren = line.rfind(')');
    if (paren == std::string::npos) return -1;
    std::istringstream fields(line.substr(paren + 2));
    // After the name: state (3), ppid ... utime is field 14, stime 15.
    std::string skip;
    for (int f = 3; f < 14; ++f) fields >> skip;
    long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime)) return -1;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

using Idle = ProgramTest;

TEST_F(Idle, UsesUnderOnePercentOfACoreOverTenSeconds) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    const pid_t pid = program_pid();
    const double before = cpu_seconds(pid);
    ASSERT_GE(before, 0) << "cannot read the program's CPU time";
    auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(10s);  // the measurement itself: nothing to wait for
    const double used = cpu_seconds(pid) - before;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_LT(used, 0.01 * wall) << "the idle program used " << used << " s of CPU time in " << wall << " s";
    EXPECT_TRUE(screen().row_text(22).rfind("入力＞", 0) == 0) << "the program is no longer at its prompt";
}

}  // namespace
}  // namespace e2e
