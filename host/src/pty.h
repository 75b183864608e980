// The master side of the pseudo-terminal the front end uses as its serial
// line. Output waits in the queue while the pty is full or no one has the
// slave open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "line_end.h"

namespace hostsim {

class PtyMaster : public LineEnd {
public:
    PtyMaster() = default;
    ~PtyMaster() override;
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    // Opens the pair and leaves the slave in raw mode. Throws on failure.
    void open() override;
    // Closes the master: the front end sees its peer gone.
    void close() override;

    bool is_open() const override { return fd_ >= 0; }
    int fd() const override { return fd_; }
    std::string announcement() const override { return "pty " + slave_path_; }
    const std::string& slave_path() const { return slave_path_; }

    // Becomes present once a read no longer fails (the master reports EIO
    // while no one has the slave open).
    bool read_available(std::string& into) override;
    // Looks through a second descriptor of the slave, held until close().
    std::size_t unread_by_peer() override;

private:
    bool write_failed(int err) const override;

    int fd_ = -1;
    int probe_fd_ = -1;
    std::string slave_path_;
};

}  // namespace hostsim
