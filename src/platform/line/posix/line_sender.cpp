// The writing thread of an own line (see line_sender.h).
#include "platform/line/posix/line_sender.h"

#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/line/posix/masked_thread.h"

namespace px {
namespace {

using Clock = std::chrono::steady_clock;

// A connection takes bytes from the queue only while the system holds
// fewer than this many of its bytes not yet sent: more than that stay
// in the queue, where a line can still be taken back. A far end that
// stops reading closes its window, the system's bytes stop leaving, and
// the queue fills instead of the system's buffer.
constexpr int SOCKET_UNSENT_MAX = 4096;
// How often a connection held that way is looked at again (the system
// tells no moment when its bytes leave).
constexpr int HELD_LOOK_MS = 10;

struct Sender {
    std::thread thread;
    bool on = false;  // a line is being written, with or without the thread
    bool threaded = false;
    int fd = -1;
    bool socket = false;  // written with send(), which never raises SIGPIPE
    int wake_fd = -1;     // readable when bytes were queued or it is to stop
    std::mutex m;
    std::condition_variable written_cv;  // bytes left, or the line failed
    // Under m:
    char q[SEND_QUEUE_BYTES];
    int head = 0, len = 0;
    uint64_t put = 0, written = 0;
    bool failed = false, stop = false;
    ~Sender();
};
Sender sd;

void wake() {
    uint64_t one = 1;
    ssize_t w = ::write(sd.wake_fd, &one, sizeof one);
    (void)w;  // a counter already set is as good
}

// Writes what the descriptor takes now. With m held: the bytes taken are
// off the queue at once, so that a take-back never takes back bytes the
// far end has already got.
// A socket's room for more: what it may still hold unsent.
int socket_room() {
    int unsent = 0;
    if (ioctl(sd.fd, SIOCOUTQNSD, &unsent) != 0) return SOCKET_UNSENT_MAX;
    return unsent < SOCKET_UNSENT_MAX ? SOCKET_UNSENT_MAX - unsent : 0;
}

// True when a socket holds enough unsent: the queue waits, and is looked
// at again in a while.
bool write_locked() {
    bool held = false;
    while (sd.len > 0 && !sd.failed) {
        int run = SEND_QUEUE_BYTES - sd.head;
        if (run > sd.len) run = sd.len;
        if (sd.socket) {
            const int room = socket_room();
            if (room == 0) {
                held = true;
                break;
            }
            if (run > room) run = room;
        }
        ssize_t w = sd.socket ? ::send(sd.fd, sd.q + sd.head, (size_t)run, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : ::write(sd.fd, sd.q + sd.head, (size_t)run);
        if (w > 0) {
            sd.head = (sd.head + (int)w) % SEND_QUEUE_BYTES;
            sd.len -= (int)w;
            sd.written += (uint64_t)w;
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        sd.failed = true;  // EPIPE, ECONNRESET, EIO: the far end has gone
    }
    if (sd.len == 0) sd.head = 0;
    sd.written_cv.notify_all();
    return held;
}

void write_queue() {
    std::unique_lock<std::mutex> lock(sd.m);
    while (!sd.stop && !sd.failed) {
        const bool held = write_locked();
        const bool waiting = sd.len > 0 && !held;
        lock.unlock();
        struct pollfd pf[2] = {{sd.wake_fd, POLLIN, 0}, {sd.fd, POLLOUT, 0}};
        int r = poll(pf, waiting ? 2 : 1, held ? HELD_LOOK_MS : -1);
        if (r > 0 && pf[0].revents) {
            uint64_t count = 0;
            ssize_t n = ::read(sd.wake_fd, &count, sizeof count);
            (void)n;  // nothing there: nothing to take
        }
        lock.lock();
        // Gone, not merely full: a descriptor that will never take a byte
        // again would wake this poll at once, over and over.
        if (r > 0 && waiting && (pf[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pf[1].revents & POLLOUT)) {
            sd.failed = true;
            sd.written_cv.notify_all();
        }
    }
}

bool room_for(size_t n) { return !sd.failed && (size_t)(SEND_QUEUE_BYTES - sd.len) >= n; }

void put_locked(std::string_view bytes) {
    for (char c : bytes) {
        sd.q[(sd.head + sd.len) % SEND_QUEUE_BYTES] = c;
        ++sd.len;
    }
    sd.put += bytes.size();
    // Written at once where the descriptor has room: the thread is only
    // woken for what is left.
    write_locked();
    if (sd.len > 0 && sd.threaded) wake();
}

// Without the thread, a wait for the line is a wait on the descriptor.
bool wait_unthreaded(std::unique_lock<std::mutex>& lock, Clock::time_point until,
                     const std::function<bool()>& done) {
    while (!done()) {
        write_locked();
        if (done()) return true;
        long long left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        lock.unlock();
        struct pollfd pf {sd.fd, POLLOUT, 0};
        poll(&pf, 1, (int)(left < HELD_LOOK_MS ? left : HELD_LOOK_MS));
        lock.lock();
    }
    return true;
}

bool wait_for(std::unique_lock<std::mutex>& lock, int ms, const std::function<bool()>& done) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    if (!sd.threaded) return wait_unthreaded(lock, until, done);
    return sd.written_cv.wait_until(lock, until, done);
}

}  // namespace

void sender_start(int fd) {
    sender_stop(0);
    if (fd < 0) return;
    struct stat st {};
    sd.socket = fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
    sd.fd = fd;
    sd.head = sd.len = 0;
    sd.put = sd.written = 0;
    sd.failed = sd.stop = false;
    sd.on = true;
    sd.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (sd.wake_fd < 0) return;
    sd.threaded = start_masked_thread(sd.thread, write_queue);
}

void sender_stop(int ms) {
    if (!sd.on) return;
    {
        std::unique_lock<std::mutex> lock(sd.m);
        if (ms > 0) wait_for(lock, ms, [] { return sd.len == 0 || sd.failed; });
        sd.stop = true;
    }
    if (sd.thread.joinable()) {
        wake();
        sd.thread.join();
    }
    sd.threaded = false;
    if (sd.wake_fd >= 0) ::close(sd.wake_fd);
    sd.wake_fd = -1;
    sd.fd = -1;
    sd.on = false;
    sd.head = sd.len = 0;
}

Sender::~Sender() { sender_stop(0); }

bool sender_on() { return sd.on; }

bool sender_put(std::string_view bytes) {
    if (!sd.on) return false;
    std::lock_guard<std::mutex> lock(sd.m);
    if (!room_for(bytes.size())) return false;
    put_locked(bytes);
    return true;
}

bool sender_put_within(std::string_view bytes, int ms) {
    if (!sd.on || bytes.size() > (size_t)SEND_QUEUE_BYTES) return false;
    std::unique_lock<std::mutex> lock(sd.m);
    if (!wait_for(lock, ms, [&] { return room_for(bytes.size()) || sd.failed; }) || sd.failed) return false;
    put_locked(bytes);
    return true;
}

uint64_t sender_put_total() {
    std::lock_guard<std::mutex> lock(sd.m);
    return sd.put;
}

bool sender_wait_written(uint64_t total, int ms) {
    if (!sd.on) return false;
    std::unique_lock<std::mutex> lock(sd.m);
    wait_for(lock, ms, [&] { return sd.written >= total || sd.failed; });
    return sd.written >= total;
}

bool sender_take_back(uint64_t from) {
    std::lock_guard<std::mutex> lock(sd.m);
    if (!sd.on || from < sd.written || from > sd.put) return false;
    sd.len -= (int)(sd.put - from);
    sd.put = from;
    if (sd.len == 0) sd.head = 0;
    return true;
}

bool sender_failed() {
    if (!sd.on) return false;
    std::lock_guard<std::mutex> lock(sd.m);
    return sd.failed;
}

void sender_pump() {
    if (!sd.on || sd.threaded) return;
    std::lock_guard<std::mutex> lock(sd.m);
    write_locked();
}

}  // namespace px
