// The host's end of the line to the front end: a pty's master side, one
// TCP connection at a time on a listening socket, or standard input and
// output. Non-blocking throughout: output waits in a queue while the line
// is full or no one is at the other end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace hostsim {

class LineEnd {
public:
    virtual ~LineEnd() = default;

    // Makes the line ready for the front end. Throws on failure.
    virtual void open() = 0;
    // The front end sees its peer gone. Queued output is dropped. A pty or
    // standard output is then closed for good; a listening socket waits
    // for the next connection.
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    // The descriptor to poll while the peer is there.
    virtual int fd() const = 0;
    // The first line on standard output: "pty PATH", "listen HOST:PORT".
    virtual std::string announcement() const = 0;

    // Whether the front end is there, as far as the last read showed.
    bool peer_present() const { return present_; }
    // Whether it has been there at least once.
    bool ever_present() const { return ever_present_; }
    // Reads what is there. Returns false when the peer is gone (or not yet
    // there: for a listening socket the next connection is taken here).
    virtual bool read_available(std::string& into) = 0;
    // A poll saw POLLHUP: the peer is gone.
    virtual void peer_gone() { present_ = false; }

    void queue(std::string_view bytes) { out_.append(bytes); }
    // Writes as much of the queue as the line takes, while the peer is there.
    void flush();
    std::size_t pending() const { return out_.size() - out_pos_; }
    // Bytes written that have not reached the front end yet: closing the
    // line throws those away, so a hangup waits for them.
    virtual std::size_t unread_by_peer() = 0;

protected:
    // The descriptor output is written to.
    virtual int out_fd() const { return fd(); }
    // A write failed with err: whether the peer is gone.
    virtual bool write_failed(int err) const = 0;
    void drop_queue() {
        out_.clear();
        out_pos_ = 0;
    }
    // Takes bytes from fd until it has no more: false when it reports the
    // end (or an error other than "nothing now").
    static bool read_all(int fd, std::string& into);

    bool present_ = false;
    bool ever_present_ = false;

private:
    std::string out_;
    std::size_t out_pos_ = 0;
};

}  // namespace hostsim
