#include "platform/line/posix/line_reading.h"

#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/line/posix/hang_up.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/net_line.h"
#include "platform/line/posix/other_line.h"
#include "platform/line/posix/receive_ring.h"
#include "platform/line/posix/ring_room.h"
#include "platform/line/posix/telnet.h"

namespace px {
namespace {

// A read this big says the line is flooding; more is taken to be on its
// way for this long after it.
constexpr int STREAM_READ_BYTES = 1024;
constexpr int STREAM_MS = 3;
// A telnet line is read in reads of this many bytes at most.
constexpr size_t TELNET_READ_BYTES = 4096;

bool decoding() { return ln.code != char_code::Code::sjis; }

// A line in another code read without the reading thread: as read_telnet,
// and never more than limit bytes; the count read.
ssize_t read_decoded(int fd, int room, int limit) {
    char raw[4096];
    size_t want = readable_into((uint64_t)room, decoding());
    if (want > sizeof raw) want = sizeof raw;
    if (want > (size_t)limit) want = (size_t)limit;
    ssize_t n = ::read(fd, raw, want);
    if (n > 0) ring_push_decoded(raw, (size_t)n);
    return n;
}

// Reads at most want bytes from a telnet connection: the data goes to the
// ring (never more than was read), the replies to the send queue. A host
// that sends requests and never reads what is answered gets no more
// answers once the queue is full (the protocol lets an end leave a request
// unanswered); the program never waits for it. The count read, as read()
// gives it.
ssize_t read_telnet(int fd, size_t want) {
    char raw[TELNET_READ_BYTES];
    if (want > sizeof raw) want = sizeof raw;
    ssize_t n = ::read(fd, raw, want);
    if (n <= 0) return n;
    std::string data, reply;
    telnet_receive(ln.telnet, std::string_view(raw, (size_t)n), data, reply);
    ring_push_decoded(data.data(), data.size());
    if (!reply.empty()) sender_put(reply);
    return n;
}

}  // namespace

char_code::Decoder* receiving_decoder() { return decoding() ? &ln.decoder : nullptr; }

// The receiver's end is the line's hang-up once no whole character is left before it, so
// that what came before the end is all taken first.
int take_arrived() {
    // With nothing held and no flood coming in, a look at the line sees a
    // hang-up at once, as a read would.
    const bool ended = ln.len == 0 && receiver_arrived() == ln.arrived && !line_streaming()
                           ? receiver_sees_end()
                           : receiver_ended();
    const uint64_t now = receiver_arrived();
    const int taken = (int)(now - ln.arrived);
    ln.len += taken;
    ln.arrived = now;
    if (ended && !whole_char_held()) mark_hung();
    return taken;
}

void fill() {
    int fd = active_fd();
    if (fd < 0 || ln.hung) return;
    if (receiver_on()) {
        if (take_arrived() >= STREAM_READ_BYTES) ln.streaming_until = dos::ticks_ms() + STREAM_MS;
        watch_own_line();
        return;
    }
    if (ln.fd < 0) {
        // A shared line is used as found: it may block, so look first.
        struct pollfd pf {fd, POLLIN, 0};
        if (poll(&pf, 1, 0) <= 0) return;
        if (!(pf.revents & POLLIN)) {
            if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung();
            return;
        }
    }
    // A flood is of text: a host's commands alone leave nothing to show.
    const int held_before = ln.len;
    const bool telnet = ln.fd >= 0 && ln.kind == Kind::telnet;
    // A telnet line is read until it has nothing more, the ring is full, or
    // a ring's worth has been read (a host's commands make no text): then
    // what the program waits for besides the line has its turn before the
    // next read (take_yield), as a receiving thread gives it.
    if (telnet) ln.yield_due = false;
    size_t telnet_read = 0;
    while (ln.len < BUF_SIZE) {
        int tail = (ln.head + ln.len) % BUF_SIZE;
        int room = tail >= ln.head ? BUF_SIZE - tail : ln.head - tail;
        if (room > BUF_SIZE - ln.len) room = BUF_SIZE - ln.len;
        if (ln.fd < 0) {
            int avail = 0;
            if (ioctl(fd, FIONREAD, &avail) != 0 || avail <= 0) avail = 1;
            if (room > avail) room = avail;
        }
        ssize_t n;
        size_t asked = 0;
        if (telnet || ln.code != char_code::Code::sjis) {
            // What is read is pushed into the buffer, as far as it is free
            // (from a shared line never more than it holds).
            const int free_room = BUF_SIZE - ln.len;
            asked = readable_into((uint64_t)free_room, decoding());
            if (asked == 0) {
                // read again once there is room
                ln.yield_due = telnet;
                break;
            }
            if (telnet) {
                if (asked > TELNET_READ_BYTES) asked = TELNET_READ_BYTES;
                n = read_telnet(fd, asked);
            } else {
                n = read_decoded(fd, free_room, ln.fd < 0 ? room : free_room);
            }
        } else {
            n = ::read(fd, ln.buf + tail, (size_t)room);
            if (n > 0) ln.len += (int)n;
        }
        if (n > 0) {
            if (telnet && (size_t)n == asked) {
                telnet_read += (size_t)n;
                ln.yield_due = ln.len >= BUF_SIZE || telnet_read >= (size_t)BUF_SIZE;
                if (ln.yield_due) break;
                continue;
            }
            if (ln.fd < 0 || n < room) break;
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A character the end cut off shows as what cannot be shown.
        if (ln.code != char_code::Code::sjis && BUF_SIZE - ln.len >= 2) {
            uint8_t last[2];
            for (size_t i = 0, n_last = char_code::decode_end(ln.decoder, last); i < n_last; ++i) ring_push(last[i]);
        }
        mark_hung();  // end of file, EIO: the peer has gone
        break;
    }
    if (ln.len - held_before >= STREAM_READ_BYTES) ln.streaming_until = dos::ticks_ms() + STREAM_MS;
    watch_own_line();
}

int line_watch_fd() {
    if (still_connecting()) return connect_wait_fd();
    if (ln.hung) return -1;
    if (receiver_on()) return receiver_wait_fd(ln.arrived);
    return active_fd();
}

bool line_ready(short revents) {
    if (ln.connecting) {
        still_connecting();
        return false;
    }
    int before = ln.len;
    if (receiver_on()) {
        receiver_waited();
        fill();
        return ln.len > before;
    }
    if (revents & POLLIN) fill();
    else if (revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung();
    return ln.len > before;
}

bool take_yield() {
    if (!ln.yield_due) return false;
    ln.yield_due = false;
    return true;
}

bool line_streaming() { return ln.fd >= 0 && !ln.hung && dos::ticks_ms() < ln.streaming_until; }

bool line_has_input() { return ln.len > 0 && (ln.fd < 0 || whole_char_held()); }

}  // namespace px
