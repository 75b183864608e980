// Keys a test gives a dialog while it waits: each step runs when the program
// has nothing left to read (see sim::on_idle).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/sim.h"

using Step = std::function<void()>;

inline Step keys(std::vector<uint16_t> codes) {
    return [codes] {
        for (uint16_t k : codes) sim::push_key(k);
    };
}

// Typed text and the return key.
inline Step typed(std::string utf8) {
    return [utf8] {
        sim::type(utf8);
        sim::push_key(13);
    };
}

// Each time the program waits with nothing to read, the next step runs;
// after the last one, ESC (up to ten times) until whatever is open ends.
inline void script(std::vector<Step> steps) {
    sim::on_idle([steps = std::move(steps), next = size_t(0), extra = 0]() mutable {
        if (next < steps.size()) {
            steps[next++]();
            return true;
        }
        if (++extra > 10) return false;
        sim::push_key(27);
        return true;
    });
}
