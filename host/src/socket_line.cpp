/*
 * Serves the line over TCP: open() resolves the address and starts listening, read_available()
 * accepts a connection when there is none and then reads from it, and end_connection() drops it
 * while the listening socket stays. conn_fd_ is -1 while nobody is connected, and both sockets are
 * non-blocking, so accepting with nobody waiting returns at once. open() has to come first,
 * because without a listening socket read_available() just returns false. Failures in open() are
 * thrown with the --listen address in the text.
 */
#include "socket_line.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace hostsim {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// "[HOST:]PORT" as host and port.
void split_address(const std::string& a, std::string& host, std::string& port) {
    host = "127.0.0.1";
    if (!a.empty() && a[0] == '[') {
        // "[::1]:23" has its bracket at 4, so the host is "::1" and the port "23". The size test
        // runs first, so the character after the bracket is looked at only if there is one.
        std::size_t close = a.find(']');
        if (close == std::string::npos || close + 1 >= a.size() || a[close + 1] != ':')
            fail("--listen " + a + ": an IPv6 address goes as [ADDRESS]:PORT");
        host = a.substr(1, close - 1);
        port = a.substr(close + 2);
    } else if (std::size_t colon = a.rfind(':'); colon != std::string::npos) {
        // ":23" gives an empty host here, which the check below refuses; the default host stands
        // only when there is no colon.
        host = a.substr(0, colon);
        port = a.substr(colon + 1);
    } else {
        port = a;
    }
    if (host.empty() || port.empty()) fail("--listen " + a + ": give [HOST:]PORT");
}

}  // namespace

SocketLine::~SocketLine() {
    end_connection();
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

void SocketLine::open() {
    std::string host, port;
    split_address(address_, host, port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* list = nullptr;
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0)
        fail("--listen " + address_ + ": " + gai_strerror(rc));
    int fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (fd < 0 || bind(fd, list->ai_addr, list->ai_addrlen) != 0 || listen(fd, 4) != 0) {
        // The error text is taken before close() and freeaddrinfo(), which may change errno.
        std::string why = std::strerror(errno);
        if (fd >= 0) ::close(fd);
        freeaddrinfo(list);
        fail("--listen " + address_ + ": " + why);
    }
    freeaddrinfo(list);
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // With port 0 the system picks the port, so the address to announce must be read back from the
    // socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    char name[INET6_ADDRSTRLEN] = "?";
    int bound_port = 0;
    if (ss.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
        inet_ntop(AF_INET6, &a->sin6_addr, name, sizeof name);
        bound_port = ntohs(a->sin6_port);
        bound_ = std::string("[") + name + "]:" + std::to_string(bound_port);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&ss);
        inet_ntop(AF_INET, &a->sin_addr, name, sizeof name);
        bound_port = ntohs(a->sin_port);
        bound_ = std::string(name) + ":" + std::to_string(bound_port);
    }
    // Set last, so is_open() turns true only when everything above has worked.
    listen_fd_ = fd;
}

void SocketLine::end_connection() {
    if (conn_fd_ >= 0) {
        // Whatever the front end still sent is taken first: a close with
        // unread input would reset the connection and lose what it has not
        // read yet.
        std::string rest;
        read_all(conn_fd_, rest);
        ::close(conn_fd_);
    }
    conn_fd_ = -1;
    present_ = false;
    drop_queue();
}

void SocketLine::close() { end_connection(); }

bool SocketLine::read_available(std::string& into) {
    if (listen_fd_ < 0) return false;
    if (conn_fd_ < 0) {
        conn_fd_ = accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (conn_fd_ < 0) return false;
        int one = 1;
        // Small writes go out at once instead of waiting for earlier ones to be acknowledged.
        setsockopt(conn_fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        present_ = ever_present_ = true;
    }
    if (read_all(conn_fd_, into)) return true;
    end_connection();  // the front end has closed it
    return false;
}

std::size_t SocketLine::unread_by_peer() {
    int n = 0;
    if (conn_fd_ < 0 || ioctl(conn_fd_, SIOCOUTQ, &n) != 0) return 0;
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

bool SocketLine::write_failed(int err) const { return err == EPIPE || err == ECONNRESET; }

}  // namespace hostsim
