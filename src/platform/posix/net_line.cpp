#include "platform/posix/net_line.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "platform/posix/signals.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int STEP_MS = 200;
constexpr int SEND_BUFFER_BYTES = 32768;

// The time of a connection attempt: its deadline, the seconds told so far.
struct Attempt {
    Clock::time_point start, deadline;
    int told = 0;
    ConnectTick tick;
    void* context;
    bool given_up = false;

    // Milliseconds left for the next wait (at most one step), 0 once time
    // is up or the attempt was given up; tells each new whole second.
    int next_wait() {
        if (given_up) return 0;
        if (signal_stop_seen()) {
            given_up = true;
            return 0;
        }
        Clock::time_point now = Clock::now();
        int seconds = (int)std::chrono::duration_cast<std::chrono::seconds>(now - start).count();
        if (seconds > told) {
            told = seconds;
            if (tick && !tick(seconds, context)) {
                given_up = true;
                return 0;
            }
        }
        long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
        if (left <= 0) return 0;
        return left < STEP_MS ? (int)left : STEP_MS;
    }
};

// A name lookup that outlives its wait when the resolver cannot be
// stopped: then it is left to finish on its own, and its memory with it.
struct Lookup {
    std::string host, port;
    struct addrinfo hints {};
    struct gaicb request {};
};

bool all_digits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The host's addresses; nullptr with the reason when there are none.
struct addrinfo* resolve(const std::string& host, const std::string& port, Attempt& at, std::string& why) {
    struct addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | (all_digits(port) ? AI_NUMERICSERV : 0);
    struct addrinfo* list = nullptr;
    int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    if (rc == 0) return list;
    if (rc == EAI_NONAME) {
        // A name, not an address: looked up without blocking the wait.
        auto* l = new Lookup{host, port, {}, {}};
        l->hints.ai_family = AF_UNSPEC;
        l->hints.ai_socktype = SOCK_STREAM;
        l->hints.ai_flags = all_digits(port) ? AI_NUMERICSERV : 0;
        l->request.ar_name = l->host.c_str();
        l->request.ar_service = l->port.c_str();
        l->request.ar_request = &l->hints;
        struct gaicb* requests[1] = {&l->request};
        rc = getaddrinfo_a(GAI_NOWAIT, requests, 1, nullptr);
        if (rc == 0) {
            while ((rc = gai_error(&l->request)) == EAI_INPROGRESS) {
                int ms = at.next_wait();
                if (ms == 0) break;
                struct timespec ts {0, ms * 1000000L};
                gai_suspend(requests, 1, &ts);
            }
            if (rc == EAI_INPROGRESS && gai_cancel(&l->request) == EAI_NOTCANCELED) {
                why = at.given_up ? "中止しました" : "ホスト名を引くうちに時間切れになりました";
                return nullptr;  // l stays for the resolver that still uses it
            }
            rc = gai_error(&l->request);
            if (rc == 0) list = l->request.ar_result;
        }
        delete l;
        if (rc == 0) return list;
        if (rc == EAI_CANCELED || rc == EAI_INPROGRESS) {
            why = at.given_up ? "中止しました" : "ホスト名を引くうちに時間切れになりました";
            return nullptr;
        }
    }
    if (rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_FAMILY) why = "ホストが見つかりません";
    else if (rc == EAI_SERVICE) why = "ポート番号が違います";
    else why = std::string("ホスト名を引けません: ") + gai_strerror(rc);
    return nullptr;
}

// Connects one address: the socket, or -1 with err (ETIMEDOUT once time
// is up).
int connect_one(const struct addrinfo* ai, Attempt& at, int& err) {
    int fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) != 0) {
        if (errno != EINPROGRESS && errno != EINTR) {
            err = errno;
            ::close(fd);
            return -1;
        }
        for (;;) {
            int ms = at.next_wait();
            if (ms == 0) {
                err = ETIMEDOUT;
                ::close(fd);
                return -1;
            }
            struct pollfd pf {fd, POLLOUT, 0};
            if (poll(&pf, 1, ms) > 0) break;
        }
        int so = 0;
        socklen_t len = sizeof so;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &so, &len) != 0) so = errno;
        if (so != 0) {
            err = so;
            ::close(fd);
            return -1;
        }
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Typed lines need no big buffer, and what a host that stops reading
    // leaves unsent stays small: a line sent after it is not held up
    // behind megabytes once the host reads again.
    int send_buffer = SEND_BUFFER_BYTES;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &send_buffer, sizeof send_buffer);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    return fd;
}

}  // namespace

bool split_host_port(std::string_view text, std::string& host, std::string& port, std::string& why) {
    size_t colon;
    if (!text.empty() && text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            why = "の形が違います ([IPv6アドレス]:ポート)";
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos || text.find(':') != colon) {
            why = "の形が違います (ホスト:ポート)";
            return false;
        }
        host = std::string(text.substr(0, colon));
    }
    port = std::string(text.substr(colon + 1));
    if (host.empty() || port.empty()) {
        why = "の形が違います (ホスト:ポート)";
        return false;
    }
    return true;
}

int net_connect(const std::string& host, const std::string& port, int timeout_ms, ConnectTick tick,
                void* context, std::string& why, int& err) {
    Attempt at{Clock::now(), Clock::now() + std::chrono::milliseconds(timeout_ms), 0, tick, context};
    why.clear();
    err = 0;
    if (tick && !tick(0, context)) {
        why = "中止しました";
        return -1;
    }
    struct addrinfo* list = resolve(host, port, at, why);
    if (!list) return -1;
    int fd = -1;
    int last = 0;
    for (struct addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        fd = connect_one(ai, at, last);
        if (fd < 0 && last == ETIMEDOUT) break;
        // A refusal on one address says more than a failure on the next.
        if (fd < 0 && err != ECONNREFUSED) err = last;
    }
    freeaddrinfo(list);
    if (fd >= 0) {
        err = 0;
        return fd;
    }
    if (at.given_up) why = "中止しました";
    else if (last == ETIMEDOUT) why = "時間切れです (" + std::to_string(timeout_ms / 1000) + "秒)";
    else if (err == ECONNREFUSED) why = "接続を拒否されました";
    return -1;
}

}  // namespace px
