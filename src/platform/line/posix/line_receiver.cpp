// The reading thread of an own line (see line_receiver.h).
#include "platform/line/posix/line_receiver.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <system_error>
#include <thread>

#include "platform/line/posix/masked_thread.h"
#include "platform/line/posix/ring_room.h"

namespace px {
namespace {

// How long the program waits for the thread to end once the peer is seen
// gone.
constexpr int END_WAIT_MS = 200;

struct Receiver {
    std::thread thread;
    bool on = false;
    int fd = -1;
    uint8_t* ring = nullptr;
    uint64_t size = 0;
    char_code::Decoder* decoder = nullptr;
    // Readable when bytes came (or the end) while the program waited.
    int notice_fd = -1;
    // Readable when room was made while the thread waited, or it is to stop.
    int wake_fd = -1;
    // What each side writes often has a cache line of its own: the other
    // side reads it without taking the line away each time.
    alignas(64) std::atomic<uint64_t> arrived{0};  // by the thread
    std::atomic<bool> ended{false};
    alignas(64) std::atomic<uint64_t> taken{0};  // by the program, see publish_taken
    uint64_t taken_here = 0;  // the program's own count, told now and then
    alignas(64) std::atomic<bool> program_waits{false};
    alignas(64) std::atomic<bool> thread_waits{false}, stop{false};
    // A program that ends without closing its line (an abort) still has
    // the thread stopped before it goes.
    ~Receiver();
};
Receiver rv;

void signal_fd(int fd) {
    uint64_t one = 1;
    ssize_t w = ::write(fd, &one, sizeof one);
    (void)w;  // a counter already set is as good
}

void drain(int fd) {
    uint64_t count = 0;
    ssize_t r = ::read(fd, &count, sizeof count);
    (void)r;  // nothing there: nothing to take
}

// The thread has published arrived; the program, going to sleep, stores
// program_waits and then looks at arrived. Each side stores and then loads
// what the other stores, so both sides' stores and loads are sequentially
// consistent: one of them is then sure to see the other's store, and a byte
// that comes as the program goes to sleep is never left unannounced.
void tell_program() {
    if (rv.program_waits.load() && rv.program_waits.exchange(false)) signal_fd(rv.notice_fd);
}

// The program tells the thread what it has taken once it has taken this
// much more since it last told, and before it waits itself. A thread that
// waits for room is woken once half the ring is free again (not for every
// line taken), or when the program waits.
constexpr uint64_t TELL_TAKEN_BYTES = 8192;

void publish_taken(bool wake_now) {
    rv.taken.store(rv.taken_here);
    if (!rv.thread_waits.load()) return;
    if (!wake_now && rv.arrived.load(std::memory_order_relaxed) - rv.taken_here > rv.size / 2) return;
    if (rv.thread_waits.exchange(false)) signal_fd(rv.wake_fd);
}

// Waits until the descriptor (when watch_line) or the wake-up is readable;
// false when the descriptor has hung up.
bool block(bool watch_line) {
    struct pollfd pf[2] = {{rv.wake_fd, POLLIN, 0}, {rv.fd, POLLIN, 0}};
    int r = poll(pf, watch_line ? 2 : 1, -1);
    if (r < 0) return true;  // EINTR: look again
    if (pf[0].revents) drain(rv.wake_fd);
    return !(watch_line && (pf[1].revents & (POLLHUP | POLLERR | POLLNVAL)) && !(pf[1].revents & POLLIN));
}

// The ring has no room for what a read may make.
bool full(uint64_t held) { return readable_into(rv.size - held, rv.decoder != nullptr) == 0; }

// Copies n bytes into the ring at in, round its end.
void put(uint64_t in, const uint8_t* p, size_t n) {
    const uint64_t tail = in % rv.size;
    const size_t first = n < rv.size - tail ? n : (size_t)(rv.size - tail);
    std::memcpy(rv.ring + tail, p, first);
    std::memcpy(rv.ring, p + first, n - first);
}

// Reads what fits into free bytes of the ring and converts it into them;
// the count read, as read() gives it, and in *made what went in.
ssize_t read_decoded(uint64_t in, uint64_t free, uint64_t* made) {
    uint8_t raw[4096];
    uint8_t out[char_code::decode_room(sizeof raw)];
    size_t want = readable_into(free, true);
    if (want > sizeof raw) want = sizeof raw;
    ssize_t n = ::read(rv.fd, raw, want);
    *made = 0;
    if (n <= 0) return n;
    *made = char_code::decode(*rv.decoder, raw, (size_t)n, out);
    put(in, out, (size_t)*made);
    return n;
}

void read_line() {
    uint64_t in = 0;
    while (!rv.stop.load(std::memory_order_acquire)) {
        const uint64_t held = in - rv.taken.load(std::memory_order_acquire);
        if (full(held)) {
            // Full: wait for the program to take some.
            rv.thread_waits.store(true);
            if (full(in - rv.taken.load()) && !rv.stop.load()) block(false);
            rv.thread_waits.store(false);
            continue;
        }
        const uint64_t tail = in % rv.size;
        uint64_t room = rv.size - held;
        uint64_t made = 0;
        ssize_t n;
        if (rv.decoder) {
            n = read_decoded(in, room, &made);
        } else {
            if (room > rv.size - tail) room = rv.size - tail;
            n = ::read(rv.fd, rv.ring + tail, (size_t)room);
            made = n > 0 ? (uint64_t)n : 0;
        }
        if (n > 0) {
            if (made == 0) continue;  // the start of a character: the rest comes
            in += made;
            rv.arrived.store(in);  // before program_waits is looked at: see tell_program
            tell_program();
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (block(true)) continue;
        }
        break;  // end of file, EIO, a hang-up: the peer has gone
    }
    // A character cut off by the end shows as what cannot be shown.
    uint8_t last[2];
    if (rv.decoder && !full(in - rv.taken.load()))
        if (size_t n = char_code::decode_end(*rv.decoder, last)) {
            put(in, last, n);
            rv.arrived.store(in + n, std::memory_order_release);
        }
    rv.ended.store(true, std::memory_order_release);
    rv.program_waits.store(false);
    signal_fd(rv.notice_fd);
}

}  // namespace

bool receiver_start(int fd, uint8_t* ring, int size, char_code::Decoder* decoder) {
    receiver_stop();
    if (fd < 0 || !ring || size <= 0) return false;
    rv.notice_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    rv.wake_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (rv.notice_fd < 0 || rv.wake_fd < 0) {
        receiver_stop();
        return false;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && !(flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    rv.fd = fd;
    rv.ring = ring;
    rv.size = (uint64_t)size;
    rv.decoder = decoder;
    rv.arrived.store(0);
    rv.taken.store(0);
    rv.taken_here = 0;
    rv.program_waits.store(false);
    rv.thread_waits.store(false);
    rv.stop.store(false);
    rv.ended.store(false);
    rv.on = start_masked_thread(rv.thread, read_line);
    if (!rv.on) receiver_stop();
    return rv.on;
}

void receiver_stop() {
    if (rv.thread.joinable()) {
        rv.stop.store(true, std::memory_order_release);
        signal_fd(rv.wake_fd);
        rv.thread.join();
    }
    rv.on = false;
    for (int* fd : {&rv.notice_fd, &rv.wake_fd}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    rv.fd = -1;
    rv.ring = nullptr;
    rv.size = 0;
    rv.decoder = nullptr;
}

Receiver::~Receiver() { receiver_stop(); }

bool receiver_on() { return rv.on; }

uint64_t receiver_arrived() { return rv.arrived.load(std::memory_order_acquire); }

void receiver_taken(uint64_t total) {
    rv.taken_here = total;
    if (total - rv.taken.load(std::memory_order_relaxed) >= TELL_TAKEN_BYTES) publish_taken(false);
}

bool receiver_ended() { return rv.ended.load(std::memory_order_acquire); }

bool receiver_sees_end() {
    if (!rv.on) return false;
    if (receiver_ended()) return true;
    struct pollfd pf {rv.fd, 0, 0};
    if (poll(&pf, 1, 0) <= 0 || (pf.revents & POLLIN) || !(pf.revents & (POLLHUP | POLLERR | POLLNVAL))) return false;
    // The thread is woken by the same hang-up: it has at most a read to
    // finish.
    for (int waited = 0; !receiver_ended() && waited < END_WAIT_MS; ++waited) {
        struct pollfd nf {rv.notice_fd, POLLIN, 0};
        poll(&nf, 1, 1);
    }
    return receiver_ended();
}

int receiver_wait_fd(uint64_t seen) {
    publish_taken(true);  // all the room it has made, before it sleeps
    rv.program_waits.store(true);
    if (rv.arrived.load() != seen || rv.ended.load()) signal_fd(rv.notice_fd);
    return rv.notice_fd;
}

void receiver_waited() {
    rv.program_waits.store(false);
    drain(rv.notice_fd);
}

}  // namespace px
