// The sim backend's mouse: a driver a test may give, the pointer and the
// rows it may reach, and button events a test pushes.
#include "platform/terminal/mouse.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"

namespace {
// Callers need lo <= hi, since lo is tested first and would win in an inverted range; limit_rows()
// keeps the row limits in order.
int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

namespace sim {
void set_mouse_present(bool present) { st.mouse_present = present; }
// The row is held to the limits last set by limit_rows() and the column to 1..80: with rows 5..20,
// row 23 is stored as 20. The program's move_pointer() ends here too, so both obey the same
// limits.
void set_mouse_position(int row, int col) {
    st.mouse_row = clamp(row, st.mouse_first_row, st.mouse_last_row);
    st.mouse_col = clamp(col, 1, 80);
}
int mouse_row() { return st.mouse_row; }
int mouse_col() { return st.mouse_col; }
// none is dropped because read_event() returns it for an empty queue. Events are queued even while
// the service is stopped.
void push_mouse_event(mouse::Event e) {
    if (e != mouse::Event::none) st.mouse_events.push_back(e);
}
int mouse_events_left() { return (int)st.mouse_events.size(); }
int mouse_clears() { return st.mouse_clears; }
bool mouse_service_started() { return st.mouse_service; }
bool mouse_graphics_started() { return st.mouse_graphics; }
bool pointer_visible() { return st.pointer_visible; }
int pointer_shows() { return st.pointer_shows; }
int pointer_hides() { return st.pointer_hides; }
int mouse_first_row() { return st.mouse_first_row; }
int mouse_last_row() { return st.mouse_last_row; }
int mouse_speed_x() { return st.mouse_speed_x; }
int mouse_speed_y() { return st.mouse_speed_y; }
}  // namespace sim

namespace mouse {
using sim::st;

bool driver_present() { return st.mouse_present; }
void start_service() { st.mouse_service = true; }
// Hides the pointer without counting it in pointer_hides. Queued events stay and can be read after
// the next start_service().
void stop_service() {
    st.mouse_service = false;
    st.pointer_visible = false;
}
void start_graphics() { st.mouse_graphics = true; }
void stop_graphics() { st.mouse_graphics = false; }
void show_pointer() {
    ++st.pointer_shows;
    st.pointer_visible = true;
}
// Shows and hides are counted but do not nest: after two hides, one show makes the pointer
// visible.
void hide_pointer() {
    ++st.pointer_hides;
    st.pointer_visible = false;
}
void read_position(int& row, int& col) {
    row = st.mouse_row;
    col = st.mouse_col;
}
void move_pointer(int row, int col) { sim::set_mouse_position(row, col); }
// The bounds are cut to 1..25 before the order is checked, so 0..30 becomes 1..25, while 20..10 is
// ignored and the old limits stay.
void limit_rows(int first, int last) {
    if (first < 1) first = 1;
    if (last > 25) last = 25;
    if (first > last) return;
    st.mouse_first_row = first;
    st.mouse_last_row = last;
    // A pointer left outside the new limits is pulled to the nearest edge at once, without waiting
    // for the next move.
    st.mouse_row = clamp(st.mouse_row, first, last);
}
void set_speed(int x, int y) {
    st.mouse_speed_x = x;
    st.mouse_speed_y = y;
}
Event read_event() {
    if (!st.mouse_service || st.mouse_events.empty()) return Event::none;
    Event e = st.mouse_events.front();
    st.mouse_events.pop_front();
    return e;
}
void clear_buttons() {
    ++st.mouse_clears;
    st.mouse_events.clear();
}
}  // namespace mouse
