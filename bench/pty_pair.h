// A pseudo-terminal pair: the benchmark holds the master and keeps a handle
// on the slave too, so that the master never reads end-of-file while the
// program on the slave comes and goes.
#pragma once
#include <string>

namespace bench {

struct PtyPair {
    int master = -1;
    int slave = -1;          // held open by the benchmark (O_NOCTTY)
    std::string slave_path;  // what the child opens

    PtyPair() = default;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    PtyPair(PtyPair&& o) noexcept;
    PtyPair& operator=(PtyPair&& o) noexcept;
    ~PtyPair();
};

// Opens a pair of the given size; with raw the slave has no line
// discipline processing (a serial line), otherwise the kernel's defaults
// (a terminal before a program takes it). Throws on failure.
PtyPair open_pty(int rows, int cols, bool raw);

}  // namespace bench
