// The master side of the pseudo-terminal the front end uses as its serial
// line. Non-blocking throughout: output waits in a queue while the pty is
// full or no one has the slave open.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostsim {

class PtyMaster {
public:
    PtyMaster() = default;
    ~PtyMaster();
    PtyMaster(const PtyMaster&) = delete;
    PtyMaster& operator=(const PtyMaster&) = delete;

    // Opens the pair and leaves the slave in raw mode. Throws on failure.
    void open();
    // Closes the master: the front end sees its peer gone. Queued output is dropped.
    void close();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::string& slave_path() const { return slave_path_; }

    // Whether someone has the slave open, as far as the last read showed.
    // Starts false; becomes true once a read no longer fails.
    bool peer_present() const { return present_; }
    // Whether the slave has been opened at least once.
    bool ever_present() const { return ever_present_; }

    // Reads what is there. Returns false when the peer is gone (the master
    // then reports EIO until the slave is opened again).
    bool read_available(std::string& into);
    // Tells the pty that a poll saw POLLHUP: the peer is gone.
    void peer_gone() { present_ = false; }

    void queue(std::string_view bytes) { out_.append(bytes); }
    // Writes as much of the queue as the pty takes, while the peer is there.
    void flush();
    std::size_t pending() const { return out_.size() - out_pos_; }
    // Bytes written that the front end has not read yet. Closing the master
    // throws those away, so a hangup waits for them. Looks through a second
    // descriptor of the slave, held until close().
    std::size_t unread_by_peer();

private:
    int fd_ = -1;
    int probe_fd_ = -1;
    std::string slave_path_;
    bool present_ = false;
    bool ever_present_ = false;
    std::string out_;
    std::size_t out_pos_ = 0;
};

}  // namespace hostsim
