// The line as a TCP listening socket: one connection at a time, the next
// taken once the last has gone.
#pragma once

#include <string>

#include "line_end.h"

namespace hostsim {

class SocketLine : public LineEnd {
public:
    // address: "[HOST:]PORT", the host 127.0.0.1 when left out, an IPv6
    // address in brackets; port 0 takes a free one.
    explicit SocketLine(std::string address) : address_(std::move(address)) {}
    ~SocketLine() override;
    SocketLine(const SocketLine&) = delete;
    SocketLine& operator=(const SocketLine&) = delete;

    void open() override;
    // Ends the connection; the socket listens on.
    void close() override;
    bool is_open() const override { return listen_fd_ >= 0; }
    int fd() const override { return conn_fd_ >= 0 ? conn_fd_ : listen_fd_; }
    std::string announcement() const override { return "listen " + bound_; }

    // Without a connection, takes the next one waiting (if any).
    bool read_available(std::string& into) override;
    void peer_gone() override { end_connection(); }
    // Sent bytes the front end's side has not acknowledged yet.
    std::size_t unread_by_peer() override;

private:
    bool write_failed(int err) const override;
    void end_connection();

    std::string address_;
    std::string bound_;
    int listen_fd_ = -1;
    int conn_fd_ = -1;
};

}  // namespace hostsim
