// The sim backend's clock: it moves only when a test or a wait moves it,
// and releases the keys and bytes scheduled for the time it reaches.
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"

namespace sim {

void release_due() {
    for (size_t i = 0; i < st.timed_keys.size();) {
        if (st.timed_keys[i].at <= st.ms) {
            st.keys.push_back(st.timed_keys[i].key);
            st.timed_keys.erase(st.timed_keys.begin() + (long)i);
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < st.timed_rx.size();) {
        if (st.timed_rx[i].at <= st.ms) {
            for (char c : st.timed_rx[i].bytes) st.rx.push_back((uint8_t)c);
            st.timed_rx.erase(st.timed_rx.begin() + (long)i);
        } else {
            ++i;
        }
    }
}

long long next_scheduled() {
    long long best = -1;
    for (auto& k : st.timed_keys)
        if (best < 0 || k.at < best) best = k.at;
    for (auto& b : st.timed_rx)
        if (best < 0 || b.at < best) best = b.at;
    return best;
}

void advance(long long ms) {
    if (ms > 0) st.ms += ms;
    release_due();
}

void set_time(int hour, int minute, int second) {
    st.base_seconds = (int)((hour * 3600 + minute * 60 + second - st.ms / 1000) % 86400 + 86400) % 86400;
}
void set_date(int year, int month, int day) {
    st.year = year;
    st.month = month;
    st.day = day;
}
void advance_ms(long long ms) { advance(ms); }
long long now_ms() { return st.ms; }

}  // namespace sim

namespace dos {

int time_of_day() { return (int)((sim::st.base_seconds + sim::st.ms / 1000) % 86400); }
long long ticks_ms() { return sim::st.ms; }
void today(int& year, int& month, int& day) {
    year = sim::st.year;
    month = sim::st.month;
    day = sim::st.day;
}
// A pause keeps the screen it shows, for the tests that look at it.
void sleep_ms(int ms) {
    auto& shots = sim::st.pause_screens;
    if (shots.size() >= 64) shots.erase(shots.begin());
    shots.push_back(sim::dump());
    sim::advance(ms);
}

}  // namespace dos
