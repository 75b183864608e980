// The sim backend's process: its command tail, environment, the commands
// it runs and a stop asked from outside.
#include "platform/dos.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/text/cp932.h"

namespace sim {

void request_stop() { st.stop = true; }
void set_command_tail(std::string_view utf8) {
    st.tail = cp932::from_utf8(utf8);
    st.tail_utf8 = std::string(utf8);
}
void set_env(const std::string& name, const std::string& value) { st.env[name] = value; }
std::string& last_command() { return st.last_command; }

}  // namespace sim

namespace dos {

std::string command_tail() { return sim::st.tail; }
std::string program_path() { return "C:\\HARUMO\\HARUMO.EXE"; }
std::string getenv(std::string_view name, bool* found) {
    auto it = sim::st.env.find(std::string(name));
    if (found) *found = it != sim::st.env.end();
    return it == sim::st.env.end() ? std::string() : it->second;
}

int run_command(std::string_view command_line) {
    sim::st.last_command = std::string(command_line);
    return 0;
}

}  // namespace dos
