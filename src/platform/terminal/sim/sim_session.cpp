// The sim backend's session: the screen taken and given back, a stop asked
// from outside, and the check of the command line's characters.
#include "platform/terminal/session.h"
#include "platform/sim/sim_state.h"
#include "platform/text/cp932.h"

namespace plat {
void init(int, char**) {}
bool start(std::string*) {
    sim::st.released = false;
    return true;
}
void release_screen() { sim::st.released = true; }
bool stop_requested() { return sim::st.stop; }
bool break_seen() { return false; }
std::string unconvertible_argument() {
    const std::string& t = sim::st.tail_utf8;
    size_t start = 0;
    while (start < t.size()) {
        size_t end = t.find(' ', start);
        if (end == std::string::npos) end = t.size();
        std::string word = t.substr(start, end - start);
        if (!cp932::representable(word)) return cp932::from_utf8_naming(word);
        start = end + 1;
    }
    return "";
}
}  // namespace plat
