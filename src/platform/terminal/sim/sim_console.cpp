// The sim backend's console and its output hooks: what is written there is
// kept for the tests, the bell is counted, and the cell model is the
// screen (nothing to send).
#include "platform/backend.h"
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/terminal/plain_output.h"
#include "platform/text/cp932.h"

namespace sim {
std::string& console() { return st.console; }
int bells() { return st.bells; }
bool screen_released() { return st.released; }
bool console_written_while_held() { return st.console_while_held; }
}  // namespace sim

namespace backend {
void present() {}
void ring_bell() { ++sim::st.bells; }
}  // namespace backend

namespace dos {
void console_write(std::string_view text) {
    if (!sim::st.released) sim::st.console_while_held = true;
    sim::st.console.append(text);
}
}  // namespace dos

namespace plat {
// Written to the console record, as it is.
void print_plain(std::string_view sjis) { sim::st.console.append(sjis); }
void print_file_name(std::string_view name) { sim::st.console.append(cp932::from_utf8(name)); }
}  // namespace plat
