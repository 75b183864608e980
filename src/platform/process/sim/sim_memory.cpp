// The sim backend's memory blocks, with a limit a test may set.
#include <cstdlib>

#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"

namespace sim {
// Hands out zeroed heap blocks and books each one's size in the shared state, so that a test's
// limit makes an allocation fail once the total held would pass it. A limit below 0 means none.
void set_memory_limit(long bytes) { st.memory_limit = bytes; }
}  // namespace sim

namespace dos {

void* mem_alloc(long bytes) {
    if (bytes <= 0) return nullptr;
    if (sim::st.memory_limit >= 0 && sim::st.memory_used + bytes > sim::st.memory_limit) return nullptr;
    void* p = std::calloc(1, (size_t)bytes);
    if (!p) return nullptr;
    sim::st.memory_used += bytes;
    sim::st.blocks[p] = bytes;
    return p;
}
long mem_largest_free() {
    if (sim::st.memory_limit < 0) return 1L << 30;
    long left = sim::st.memory_limit - sim::st.memory_used;
    return left < 0 ? 0 : left;
}
void mem_free(void* p) {
    // Only a booked block lowers the total and is freed; mem_alloc never books nullptr.
    auto it = sim::st.blocks.find(p);
    if (it == sim::st.blocks.end()) return;
    sim::st.memory_used -= it->second;
    sim::st.blocks.erase(it);
    std::free(p);
}

}  // namespace dos
