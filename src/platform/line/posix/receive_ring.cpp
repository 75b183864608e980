/*
 * Holds received bytes in a circular buffer in ln, where head is the oldest byte and len the
 * number held. Taking bytes off also reports the progress to a running receiver.
 */
#include "platform/line/posix/receive_ring.h"

#include <string_view>

#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_state.h"
#include "platform/text/char_code.h"
#include "platform/text/sjis_bytes.h"

namespace px {

uint8_t ring_peek(int i) { return ln.buf[(ln.head + i) % BUF_SIZE]; }

void give_back_room() {
    // What has arrived less what is still held is what was taken: 500 arrived and 120 held make
    // 380.
    if (receiver_on()) receiver_taken(ln.arrived - (uint64_t)ln.len);
}

uint8_t ring_pop() {
    uint8_t b = ln.buf[ln.head];
    ln.head = (ln.head + 1) % BUF_SIZE;
    --ln.len;
    give_back_room();
    return b;
}

void ring_clear() {
    ln.head = ln.len = 0;
    ln.arrived = 0;
    ln.yield_due = false;
}

void ring_push(uint8_t b) {
    // The caller must have left room, as a full ring is not checked for here.
    ln.buf[(ln.head + ln.len) % BUF_SIZE] = b;
    ++ln.len;
}

void ring_push_decoded(const char* p, size_t n) {
    // Sized for the most that one part can decode to; 10000 bytes go as 4096, 4096 and 1808.
    uint8_t made[char_code::decode_room(4096)];
    while (n > 0) {
        const size_t part = n < 4096 ? n : 4096;
        const size_t got = char_code::decode(ln.decoder, reinterpret_cast<const uint8_t*>(p), part, made);
        for (size_t i = 0; i < got; ++i) ring_push(made[i]);
        p += part;
        n -= part;
    }
}

bool whole_char_held() { return ln.len >= 1 && (!is_lead_byte(ring_peek(0)) || ln.len >= 2); }

}  // namespace px

namespace serial {

using namespace px;

std::string_view module_buffered() {
    if (ln.fd < 0 || ln.len == 0) return {};
    // Only the stretch up to the buffer's end is contiguous: 30 bytes starting 10 before it show
    // as 10, and the other 20 after module_drop.
    int run = BUF_SIZE - ln.head;
    if (run > ln.len) run = ln.len;
    return std::string_view(reinterpret_cast<const char*>(ln.buf + ln.head), (size_t)run);
}

void module_drop(int n) {
    if (n <= 0) return;
    if (n > ln.len) n = ln.len;
    ln.head = (ln.head + n) % BUF_SIZE;
    ln.len -= n;
    give_back_room();
}

}  // namespace serial
