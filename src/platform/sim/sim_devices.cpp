// Mouse, input method, session and backend hooks of the sim backend.
#include "platform/backend.h"
#include "platform/input_method.h"
#include "platform/mouse.h"
#include "platform/session.h"
#include "platform/sim/sim_state.h"

namespace backend {
void present() {}
void ring_bell() { ++sim::st.bells; }
}  // namespace backend

namespace mouse {
bool driver_present() { return sim::st.mouse_present; }
void start_service() {}
void stop_service() {}
void start_graphics() {}
void stop_graphics() {}
void show_pointer() {}
void hide_pointer() {}
// Reports row 21, column 76 at every call, whatever move_pointer was given; the pointer fields in
// sim::st are not consulted.
void read_position(int& row, int& col) {
    row = 21;
    col = 76;
}
void move_pointer(int, int) {}
void limit_rows(int, int) {}
void set_speed(int, int) {}
// Yields none at every call, so a loop that reads until none ends at once, and events queued in
// sim::st stay there.
Event read_event() { return Event::none; }
void clear_buttons() {}
}  // namespace mouse

namespace ime {
void switch_on() { sim::st.ime_on = true; }
void switch_off() { sim::st.ime_on = false; }
bool is_on() { return sim::st.ime_on; }
}  // namespace ime

namespace plat {
void init(int, char**) {}
// Succeeds at every call without using the string; released is then false until release_screen or
// sim::reset sets it again.
bool start(std::string*) {
    sim::st.released = false;
    return true;
}
void release_screen() { sim::st.released = true; }
bool stop_requested() { return sim::st.stop; }
bool break_seen() { return false; }
}  // namespace plat
