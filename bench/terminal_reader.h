// The benchmark's side of a terminal: a thread that reads the master as
// fast as output comes, keeps it with the time each piece arrived, and, if
// asked to, answers the queries a program sends at start (cursor position,
// device attributes) as a terminal of narrow ambiguous width does.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Hit {
    uint64_t end;          // offset just past the match
    Clock::time_point at;  // when the bytes that completed it were read
};

class TerminalReader {
public:
    TerminalReader(int master, bool answer_queries);
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;
    ~TerminalReader();

    uint64_t total() const { return total_.load(); }
    Clock::time_point last_arrival() const;
    // The first match at or after from, waiting up to timeout for it.
    std::optional<Hit> wait_for(std::string_view needle, uint64_t from, milliseconds timeout);
    // The first of two texts in order (b after a), e.g. a prompt whose parts
    // may be split by an attribute change.
    std::optional<Hit> wait_for_pair(std::string_view a, std::string_view b, uint64_t from, milliseconds timeout);
    // Waits for any byte past from.
    bool wait_for_output(uint64_t from, milliseconds timeout);
    // Waits until nothing has arrived for quiet; false when that did not
    // happen within timeout.
    bool wait_quiet(milliseconds quiet, milliseconds timeout);
    std::string slice(uint64_t from, uint64_t to) const;
    // Drops what was kept (the byte count goes on).
    void forget();

private:
    void run();
    void answer(size_t chunk_start);
    std::optional<Hit> find_locked(std::string_view needle, uint64_t from) const;

    int fd_;
    bool answer_;
    std::atomic<bool> stop_{false};
    std::atomic<uint64_t> total_{0};
    mutable std::mutex m_;
    std::condition_variable cv_;
    uint64_t base_ = 0;  // offset of kept[0]
    std::string kept_;
    std::vector<std::pair<uint64_t, Clock::time_point>> chunks_;  // end offset, time
    Clock::time_point last_ = Clock::now();
    size_t scanned_ = 0;  // queries answered up to here (in kept_)
    std::thread thread_;
};

}  // namespace bench
