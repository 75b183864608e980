#include "platform/line/posix/net_line.h"

#include <errno.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/line/posix/masked_thread.h"
#include "platform/process/posix/signals.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int STEP_MS = 200;
constexpr int LOOKUP_STEP_MS = 20;
constexpr int SEND_BUFFER_BYTES = 32768;

// The time of a connection attempt: its deadline, the seconds told so far.
struct Attempt {
    Clock::time_point start, deadline;
    int told = 0;
    ConnectTick tick;
    void* context;
    int cancel_fd = -1;  // readable once the attempt is given up
    bool given_up = false;

    bool cancelled() {
        if (cancel_fd < 0) return false;
        struct pollfd pf {cancel_fd, POLLIN, 0};
        return poll(&pf, 1, 0) > 0;
    }

    // Milliseconds left for the next wait (at most one step), 0 once time
    // is up or the attempt was given up; tells each new whole second.
    int next_wait() {
        if (given_up) return 0;
        if (signal_stop_seen() || cancelled()) {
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

// A name looked up on a thread of its own, so that the wait for it keeps
// its time limit and its cancel: a lookup that outlives its wait is left to
// finish on its own, and frees what it found. The thread takes the
// caller's signal mask: from the connecting thread, every signal blocked.
struct Lookup {
    std::string host, port;
    struct addrinfo hints {};
    std::mutex m;
    std::condition_variable cv;
    bool done = false, abandoned = false;  // under m
    int rc = EAI_INPROGRESS;
    struct addrinfo* result = nullptr;
};

void look_up(const std::shared_ptr<Lookup>& l) {
    struct addrinfo* result = nullptr;
    int rc = getaddrinfo(l->host.c_str(), l->port.c_str(), &l->hints, &result);
    std::lock_guard<std::mutex> lock(l->m);
    if (l->abandoned) {
        if (rc == 0) freeaddrinfo(result);
        return;
    }
    l->rc = rc;
    l->result = rc == 0 ? result : nullptr;
    l->done = true;
    l->cv.notify_all();
}

// The lookup's result code (EAI_INPROGRESS when the wait was given up or
// timed out) and, on success, its list in list.
int look_up_waiting(const std::string& host, const std::string& port, int flags, Attempt& at,
                    struct addrinfo*& list) {
    auto l = std::make_shared<Lookup>();
    l->host = host;
    l->port = port;
    l->hints.ai_family = AF_UNSPEC;
    l->hints.ai_socktype = SOCK_STREAM;
    l->hints.ai_flags = flags;
    try {
        std::thread(look_up, l).detach();
    } catch (const std::system_error&) {
        look_up(l);  // no thread to be had: the lookup waits for itself
    }
    std::unique_lock<std::mutex> lock(l->m);
    while (!l->done) {
        lock.unlock();
        int ms = at.next_wait();
        lock.lock();
        if (ms == 0 || l->done) break;
        if (ms > LOOKUP_STEP_MS) ms = LOOKUP_STEP_MS;  // a cancel is seen soon
        l->cv.wait_for(lock, std::chrono::milliseconds(ms));
    }
    if (!l->done) {
        l->abandoned = true;
        return EAI_INPROGRESS;
    }
    list = l->result;
    return l->rc;
}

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
        rc = look_up_waiting(host, port, all_digits(port) ? AI_NUMERICSERV : 0, at, list);
        if (rc == 0) return list;
        if (rc == EAI_INPROGRESS) {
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
            struct pollfd pf[2] = {{fd, POLLOUT, 0}, {at.cancel_fd, POLLIN, 0}};
            if (poll(pf, at.cancel_fd >= 0 ? 2 : 1, ms) > 0 && pf[0].revents) break;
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

// The attempt made on a thread: what it was given, and once done_fd is
// readable (done set) what it came to.
struct Connector {
    std::thread thread;
    bool active = false;
    std::string host, port;
    int timeout_ms = 0;
    int cancel_fd = -1, done_fd = -1;
    std::atomic<bool> done{false};
    int fd = -1, err = 0;  // written by the thread before done
    std::string why;
    ~Connector() { connect_cancel(); }
};
Connector cn;

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void signal_fd(int fd) {
    uint64_t one = 1;
    ssize_t w = ::write(fd, &one, sizeof one);
    (void)w;  // a counter already set is as good
}

void connect_on_thread() {
    cn.fd = net_connect(cn.host, cn.port, cn.timeout_ms, nullptr, nullptr, cn.why, cn.err, cn.cancel_fd);
    cn.done.store(true, std::memory_order_release);
    signal_fd(cn.done_fd);
}

// The attempt's thread ended and its descriptors closed.
void connect_finish() {
    if (cn.thread.joinable()) cn.thread.join();
    close_fd(cn.cancel_fd);
    close_fd(cn.done_fd);
    cn.active = false;
}

}  // namespace

bool connect_begin(const std::string& host, const std::string& port, int timeout_ms) {
    connect_cancel();
    cn.host = host;
    cn.port = port;
    cn.timeout_ms = timeout_ms;
    cn.fd = -1;
    cn.err = 0;
    cn.why.clear();
    cn.done.store(false);
    cn.cancel_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    cn.done_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (cn.cancel_fd < 0 || cn.done_fd < 0) {
        connect_finish();
        return false;
    }
    if (!start_masked_thread(cn.thread, connect_on_thread)) {
        connect_finish();
        return false;
    }
    cn.active = true;
    return true;
}

int connect_wait_fd() { return cn.active ? cn.done_fd : -1; }

bool connect_over() { return cn.active && cn.done.load(std::memory_order_acquire); }

int connect_result(std::string& why, int& err) {
    if (!connect_over()) {
        why = "中止しました";
        err = 0;
        return -1;
    }
    connect_finish();
    why = cn.why;
    err = cn.err;
    int fd = cn.fd;
    cn.fd = -1;
    return fd;
}

void connect_cancel() {
    if (!cn.active) return;
    // The thread looks at the cancel between its steps and in each wait:
    // it ends at once, closing the socket it was connecting.
    signal_fd(cn.cancel_fd);
    connect_finish();
    close_fd(cn.fd);
}

bool split_host_port(std::string_view text, std::string& host, std::string& port, std::string& why) {
    if (text.empty()) {
        why = "にホスト名とポート番号がありません (ホスト:ポート)";
        return false;
    }
    size_t colon;
    if (text[0] == '[') {
        size_t close = text.find(']');
        if (close == std::string_view::npos || close == 1 || (close + 1 < text.size() && text[close + 1] != ':')) {
            why = "の形が違います ([IPv6アドレス]:ポート)";
            return false;
        }
        if (close + 1 >= text.size()) {
            why = "にポート番号がありません ([IPv6アドレス]:ポート)";
            return false;
        }
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos) {
            why = "にポート番号がありません (ホスト:ポート)";
            return false;
        }
        if (text.find(':') != colon) {
            why = "の形が違います (IPv6アドレスは [アドレス]:ポート)";
            return false;
        }
        host = std::string(text.substr(0, colon));
    }
    port = std::string(text.substr(colon + 1));
    if (host.empty()) {
        why = "にホスト名がありません (ホスト:ポート)";
        return false;
    }
    if (port.empty()) {
        why = "にポート番号がありません (ホスト:ポート)";
        return false;
    }
    if (!all_digits(port)) {
        why = "のポート番号が数字ではありません";
        return false;
    }
    // Leading zeros are allowed; the value is judged whole, never cut.
    size_t first = port.find_first_not_of('0');
    if (first == std::string::npos || port.size() - first > 5 || std::stol(port.substr(first)) > 65535) {
        why = "のポート番号が範囲外です (1～65535)";
        return false;
    }
    port = port.substr(first);
    return true;
}

int net_connect(const std::string& host, const std::string& port, int timeout_ms, ConnectTick tick,
                void* context, std::string& why, int& err, int cancel_fd) {
    Attempt at{Clock::now(), Clock::now() + std::chrono::milliseconds(timeout_ms), 0, tick, context, cancel_fd};
    why.clear();
    err = 0;
    if ((tick && !tick(0, context)) || at.cancelled()) {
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
