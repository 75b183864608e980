/*
 * A background thread drains the terminal into one growing text and notes the arrival time of each
 * read, so that callers can later ask when a given text had come. Positions are byte offsets
 * counted from construction; forget() drops the text but not the count, so offsets taken earlier
 * still hold. The thread appends under m_ and then signals cv_, on which the text and output waits
 * sleep. Queries are answered on that same thread, inside the same lock.
 */
#include "terminal_reader.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace bench {

// The thread starts here, and run() uses the other members at once, so thread_ has to stay the
// last one declared.
TerminalReader::TerminalReader(int master, bool answer_queries)
    : fd_(master), answer_(answer_queries), thread_([this] { run(); }) {}

// Joins before the members go away; the poll timeout in run() keeps this wait to about 20 ms when
// the line is idle. The descriptor is left open.
TerminalReader::~TerminalReader() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TerminalReader::run() {
    std::vector<char> buf(1 << 16);
    while (!stop_) {
        struct pollfd pf {fd_, POLLIN, 0};
        int r = poll(&pf, 1, 20);
        if (r <= 0) continue;
        ssize_t n = ::read(fd_, buf.data(), buf.size());
        // Taken before the lock, so time spent waiting for a searching caller does not count as
        // arrival time.
        auto now = Clock::now();
        if (n <= 0) {
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // With the other side closed poll returns at once, and without this pause the loop
            // would spin.
            std::this_thread::sleep_for(milliseconds(5));  // no slave open for now
            continue;
        }
        {
            std::lock_guard<std::mutex> lk(m_);
            size_t start = kept_.size();
            kept_.append(buf.data(), (size_t)n);
            total_ += (uint64_t)n;
            chunks_.emplace_back(base_ + kept_.size(), now);
            last_ = now;
            if (answer_) answer(start);
        }
        cv_.notify_all();
    }
}

// Replies to ESC[6n with the position after the character the program
// placed with ESC[r;cH just before (one column on), and to ESC[c as a
// VT220-class terminal.
void TerminalReader::answer(size_t chunk_start) {
    // Steps back three bytes for a query split between reads. With 10 bytes scanned and ESC[6 at 7
    // to 9, an n arriving at 10 is found from 7; the tests against scanned_ keep an answered query
    // from being answered again.
    size_t from = scanned_ > 3 ? scanned_ - 3 : 0;
    if (chunk_start < from) from = chunk_start > 3 ? chunk_start - 3 : 0;
    std::string reply;
    for (size_t i = from; i + 2 < kept_.size(); ++i) {
        if (kept_[i] != '\x1b' || kept_[i + 1] != '[') continue;
        if (i + 3 < kept_.size() && kept_[i + 2] == '6' && kept_[i + 3] == 'n' && i + 3 >= scanned_) {
            int row = 1, col = 1;
            // Walks back over earlier sequences, less than 40 bytes away, to the nearest cursor
            // placement: ESC[5;10H, one character, then the query gives 5;11. If there is none the
            // reply is 1;1.
            size_t back = kept_.rfind("\x1b[", i == 0 ? 0 : i - 1);
            while (back != std::string::npos && back + 40 > i) {
                int r = 0, c = 0;
                char fin = 0;
                if (std::sscanf(kept_.c_str() + back, "\x1b[%d;%d%c", &r, &c, &fin) == 3 && fin == 'H') {
                    row = r;
                    col = c + 1;
                    break;
                }
                if (back == 0) break;
                back = kept_.rfind("\x1b[", back - 1);
            }
            reply += "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R";
        } else if (kept_[i + 2] == 'c' && i + 2 >= scanned_) {
            reply += "\x1b[?62;22c";
        }
    }
    scanned_ = kept_.size();
    if (!reply.empty()) {
        ssize_t w = ::write(fd_, reply.data(), reply.size());
        (void)w;
    }
}

Clock::time_point TerminalReader::last_arrival() const {
    std::lock_guard<std::mutex> lk(m_);
    return last_;
}

// The caller holds m_. The time is that of the first read ending at or past the match: with reads
// ending at 100 and 250, a match ending at 120 gets the second one's time.
std::optional<Hit> TerminalReader::find_locked(std::string_view needle, uint64_t from) const {
    if (from < base_) from = base_;
    size_t at = kept_.find(needle, (size_t)(from - base_));
    if (at == std::string::npos) return std::nullopt;
    uint64_t end = base_ + at + needle.size();
    auto it = std::lower_bound(chunks_.begin(), chunks_.end(), end,
                               [](const auto& c, uint64_t off) { return c.first < off; });
    return Hit{end, it == chunks_.end() ? last_ : it->second};
}

std::optional<Hit> TerminalReader::wait_for(std::string_view needle, uint64_t from, milliseconds timeout) {
    auto until = Clock::now() + timeout;
    std::unique_lock<std::mutex> lk(m_);
    uint64_t look = from;
    for (;;) {
        if (auto h = find_locked(needle, look)) return h;
        // Next time only the new bytes (and a needle's length before them).
        uint64_t end = base_ + kept_.size();
        // With 100 bytes kept and a needle of 4, the next search starts at 97, as a match starting
        // at 96 would have been found already.
        look = std::max(from, end >= needle.size() ? end - needle.size() + 1 : 0);
        if (cv_.wait_until(lk, until) == std::cv_status::timeout) return find_locked(needle, look);
    }
}

std::optional<Hit> TerminalReader::wait_for_pair(std::string_view a, std::string_view b, uint64_t from,
                                                 milliseconds timeout) {
    auto until = Clock::now() + timeout;
    auto first = wait_for(a, from, timeout);
    if (!first) return std::nullopt;
    // Both texts share one deadline; with no time left, b is still looked for in what has already
    // arrived.
    auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    return wait_for(b, first->end, left > milliseconds(0) ? left : milliseconds(0));
}

bool TerminalReader::wait_for_output(uint64_t from, milliseconds timeout) {
    std::unique_lock<std::mutex> lk(m_);
    return cv_.wait_for(lk, timeout, [&] { return total_.load() > from; });
}

bool TerminalReader::wait_quiet(milliseconds quiet, milliseconds timeout) {
    auto until = Clock::now() + timeout;
    for (;;) {
        auto now = Clock::now();
        auto last = last_arrival();
        if (now - last >= quiet) return true;
        if (now >= until) return false;
        // Sleeps just until the quiet could be complete: 30 ms after the last byte, a quiet of 100
        // needs 70 more. Output meanwhile moves last_ on, and the loop measures again.
        std::this_thread::sleep_for(std::min<Clock::duration>(quiet - (now - last), until - now));
    }
}

std::string TerminalReader::slice(uint64_t from, uint64_t to) const {
    std::lock_guard<std::mutex> lk(m_);
    if (from < base_) from = base_;
    uint64_t end = base_ + kept_.size();
    if (to > end) to = end;
    if (to <= from) return {};
    return kept_.substr((size_t)(from - base_), (size_t)(to - from));
}

void TerminalReader::forget() {
    std::lock_guard<std::mutex> lk(m_);
    base_ += kept_.size();
    kept_.clear();
    chunks_.clear();
    // An index into kept_, not a running offset, so it restarts with the emptied text.
    scanned_ = 0;
}

}  // namespace bench
