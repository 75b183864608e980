// Scripted keys and the wait of the sim backend.
#include "platform/text/cp932.h"
#include "platform/terminal/keyboard.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/text/sjis_bytes.h"

namespace sim {

void push_key(uint16_t code, uint8_t mods) { st.keys.push_back(Key{code, mods}); }
void type_unheld() { ++st.unheld_typed; }

void type(std::string_view utf8) {
    std::string sjis = cp932::from_utf8(utf8);
    for (size_t i = 0; i < sjis.size(); ++i) {
        uint8_t b = (uint8_t)sjis[i];
        if (is_lead_byte(b) && i + 1 < sjis.size()) {
            push_key((uint16_t)(b << 8 | (uint8_t)sjis[i + 1]));
            ++i;
        } else {
            push_key(b);
        }
    }
}

void push_key_at(long long ms, uint16_t code, uint8_t mods) { st.timed_keys.push_back(TimedKey{ms, Key{code, mods}}); }
void set_held(uint8_t mods) { st.held = mods; }
int keys_left() { return (int)(st.keys.size() + st.timed_keys.size()); }
void on_idle(std::function<bool()> f) { st.idle_hook = std::move(f); }
void set_idle_limit_ms(long long ms) { st.idle_limit_ms = ms; }

}  // namespace sim

namespace kbd {

using sim::st;

namespace {

bool line_has_character() {
    if (st.rx.empty()) return false;
    if (st.shared) return true;  // the BIOS hands out bytes
    const uint8_t b = st.rx.front();
    return !is_lead_byte(b) || st.rx.size() >= 2;
}

}  // namespace

int unheld_typed() { return st.unheld_typed; }

bool key_waiting() {
    st.acting_on_key = false;
    sim::release_due();
    return !st.pending_keys.empty() || !st.keys.empty();
}

uint16_t read_key() {
    sim::release_due();
    if (!st.pending_keys.empty()) {
        uint16_t k = st.pending_keys.front();
        st.pending_keys.pop_front();
        st.read_ctrl = 0;
        st.last_mods = 0;
        st.acting_on_key = true;
        return k;
    }
    if (st.keys.empty()) return 0;
    uint16_t k = st.keys.front().code;
    st.read_ctrl = st.keys.front().mods & CTRL;
    st.last_mods = st.keys.front().mods & (SHIFT | CTRL);
    st.acting_on_key = true;
    st.keys.pop_front();
    st.idle_ms = 0;
    return k;
}

uint8_t shift_state() {
    sim::release_due();
    uint8_t mods = st.held;
    // While the program acts on a key read, the keys behind it do not count.
    if (st.acting_on_key) return (uint8_t)(mods | st.read_ctrl);
    if (st.pending_keys.empty() && !st.keys.empty()) mods |= st.keys.front().mods;
    return mods;
}

uint8_t last_key_modifiers() { return st.last_mods; }

void push_pending_key(uint16_t code) { st.pending_keys.push_back(code); }

void wait_input(int ms, bool watch_line) {
    st.acting_on_key = false;
    sim::release_due();
    // The line counts only with a whole character (a lone lead byte waits
    // for its trail byte), as the serial module has one to give.
    if (key_waiting() || (watch_line && line_has_character())) return;
    long long now = st.ms;
    long long deadline = ms < 0 ? (now / 1000 + 1) * 1000 : now + ms;
    long long next = sim::next_scheduled();
    if (next >= 0 && next < deadline) deadline = next < now ? now : next;
    if (next < 0) {
        // Nothing scripted: give the test a chance, else count idle time.
        if (st.idle_hook && st.idle_hook()) {
            st.idle_ms = 0;
            return;
        }
        st.idle_ms += deadline - now;
        if (st.idle_ms > st.idle_limit_ms) throw sim::Idle{};
    }
    sim::advance(deadline - now);
}

void program_keys_service() { st.keys_programmed = true; }
void restore_keys_service() { st.keys_programmed = false; }
bool keys_are_programmed() { return st.keys_programmed; }

}  // namespace kbd
