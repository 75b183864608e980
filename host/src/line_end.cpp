/*
 * Moves bytes between non-blocking descriptors and memory: reading drains what is there, writing
 * works through the queue until the descriptor takes no more.
 */
#include "line_end.h"

#include <unistd.h>

#include <cerrno>

namespace hostsim {

bool LineEnd::read_all(int fd, std::string& into) {
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero means end of file and gives false.
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void LineEnd::flush() {
    if (!is_open() || !present_) return;
    while (out_pos_ < out_.size()) {
        ssize_t n = ::write(out_fd(), out_.data() + out_pos_, out_.size() - out_pos_);
        if (n > 0) {
            out_pos_ += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && write_failed(errno)) present_ = false;
        break;  // EAGAIN: full; keep the rest for later
    }
    if (out_pos_ == out_.size()) {
        drop_queue();
    } else if (out_pos_ > (1u << 16)) {
        // The written part is erased only beyond 65536 bytes, so small partial writes do not shift
        // the remainder each time.
        out_.erase(0, out_pos_);
        out_pos_ = 0;
    }
}

}  // namespace hostsim
