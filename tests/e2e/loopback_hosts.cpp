/*
 * Opens loopback listeners whose ports the tests put into the program's line setting. The two
 * hosts that talk each run one thread, which accepts a single connection, waits for go and then
 * plays its part, while the test follows it through atomics. Their waits are short and look at
 * stop again, so a destructor can set stop, join the thread and only then close the listener the
 * thread was using. A port of 0 tells that listening failed.
 */
#include "e2e/loopback_hosts.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace e2e {
namespace {

using namespace std::string_literals;

// A socket listening on 127.0.0.1 (backlog as given); its port in port.
int listen_loopback(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port in the address is 0, so the kernel picks a free one and getsockname reads it back.
    // On failure port is left as it was.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

// The connection of the program, or -1 once stop is set.
int accept_until(int listener, const std::atomic<bool>& stop) {
    while (!stop.load()) {
        struct pollfd pf {listener, POLLIN, 0};
        // Waits 50 ms at a time, as a plain accept would block and never see stop.
        if (poll(&pf, 1, 50) > 0) return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    return -1;
}

}  // namespace

int closed_port() {
    int port = 0;
    int fd = listen_loopback(1, port);
    if (fd < 0) return 0;
    ::close(fd);
    return port;
}

Unanswered::Unanswered() {
    // Nobody accepts here, so the few connections the kernel queues for a backlog of 0 stay there;
    // the fillers take those places before the program comes.
    listener = listen_loopback(0, port);
    if (listener < 0) {
        port = 0;
        return;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang the
        // constructor.
        int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
        fillers.push_back(c);
    }
}

Unanswered::~Unanswered() {
    for (int c : fillers) ::close(c);
    if (listener >= 0) ::close(listener);
}

TogglingTelnetHost::TogglingTelnetHost() {
    listener = listen_loopback(1, port);
    if (listener < 0) return;
    thread = std::thread([this] {
        int fd = accept_until(listener, stop);
        if (fd < 0) return;
        // IAC DO BINARY, IAC DONT BINARY, IAC WILL SGA, IAC WONT SGA
        const std::string toggle = "\xff\xfd\x00\xff\xfe\x00\xff\xfb\x03\xff\xfc\x03"s;
        std::string burst;
        // 300 times 12 bytes, 3600 in a burst.
        for (int i = 0; i < 300; ++i) burst += toggle;
        while (!go.load() && !stop.load()) usleep(10000);
        while (!stop.load()) {
            struct pollfd pf {fd, POLLOUT, 0};
            if (poll(&pf, 1, 50) <= 0) continue;
            // A program that stops reading fills the buffers; the send must then return, not
            // block, so that stop is still seen. MSG_NOSIGNAL turns a closed peer into an error
            // instead of SIGPIPE.
            ssize_t n = ::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
        }
        ::close(fd);
    });
}

TogglingTelnetHost::~TogglingTelnetHost() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
}

HalfClosingHost::HalfClosingHost(std::string first_line) : line(std::move(first_line)) {
    listener = listen_loopback(1, port);
    if (listener < 0) return;
    thread = std::thread([this] {
        int fd = accept_until(listener, stop);
        if (fd < 0) return;
        while (!go.load() && !stop.load()) usleep(10000);
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        // Set after the shutdown, so a test that sees it knows the FIN was requested.
        half_closed = true;
        // Whatever the program sends is read; its end is the close.
        while (!stop.load()) {
            struct pollfd pf {fd, POLLIN, 0};
            if (poll(&pf, 1, 50) <= 0) continue;
            char buf[512];
            ssize_t n = ::read(fd, buf, sizeof buf);
            // A read of 0 is the program's FIN; an error such as a reset counts as closed too,
            // while an interrupted read is tried again.
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
                closed = true;
                break;
            }
        }
        // Its own side stays open until the test is over.
        while (!stop.load()) usleep(50000);
        ::close(fd);
    });
}

HalfClosingHost::~HalfClosingHost() {
    stop = true;
    if (thread.joinable()) thread.join();
    if (listener >= 0) ::close(listener);
}

}  // namespace e2e
