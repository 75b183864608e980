// The sim backend's input method: a switch a test can read.
#include "platform/terminal/input_method.h"
#include "platform/sim/sim_state.h"

namespace ime {
void switch_on() { sim::st.ime_on = true; }
void switch_off() { sim::st.ime_on = false; }
bool is_on() { return sim::st.ime_on; }
}  // namespace ime
