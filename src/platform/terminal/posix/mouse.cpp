// The mouse on a terminal that reports it (xterm's SGR mouse mode): the
// position as a text row and column, clicks and holds of the left and right
// buttons and both together, and the wheel's notches. The terminal draws
// its own pointer.
#include "platform/terminal/mouse.h"

#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "platform/terminal/posix/mouse_input.h"
#include "platform/terminal/posix/session_state.h"

namespace px {
namespace {

constexpr int HOLD_AFTER_MS = 400;  // a button down this long is held
constexpr int HOLD_REPEAT_MS = 150; // and reports "held" again this often
constexpr int EVENTS = 16;

struct Button {
    bool down = false;
    bool swallow = false;  // its release gives no click (held, both, cleared)
    long long since = 0;
    long long next_hold = 0;
};

struct Mouse {
    bool started = false;
    bool shown = false;
    int row = 21, col = 76;
    int first_row = 1, last_row = 25;
    Button left, right;
    mouse::Event q[EVENTS];
    int head = 0, count = 0;
    unsigned changes = 0;       // reports that moved the pointer or a button
    unsigned read_changes = 0;  // changes when the position was last read
    unsigned woken_for = 0;     // changes when an input wait last ended for them
};
Mouse ms;

void queue(mouse::Event e) {
    if (ms.count == EVENTS) return;
    ms.q[(ms.head + ms.count) % EVENTS] = e;
    ++ms.count;
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void press(Button& b, Button& other, long long now) {
    b.down = true;
    b.swallow = false;
    b.since = now;
    b.next_hold = now + HOLD_AFTER_MS;
    if (other.down) {
        queue(mouse::Event::both);
        b.swallow = other.swallow = true;
    }
}

void release(Button& b, mouse::Event click) {
    if (!b.down) return;
    b.down = false;
    if (!b.swallow) queue(click);
    b.swallow = false;
}

void check_hold(Button& b, Button& other, mouse::Event hold, long long now) {
    if (!b.down || other.down || now < b.next_hold) return;
    queue(hold);
    b.swallow = true;
    b.next_hold = now + HOLD_REPEAT_MS;
}

}  // namespace

void mouse_report(int button, int col, int row, bool is_press, long long now_ms) {
    if (!ms.started) return;
    const int old_row = ms.row, old_col = ms.col;
    ms.row = clamp(row, ms.first_row, ms.last_row);
    ms.col = clamp(col, 1, 80);
    if (ms.row != old_row || ms.col != old_col) ++ms.changes;
    if (button & 64) {  // the wheel: 64 up, 65 down, a press a notch (66 and 67 turn it sideways)
        if (is_press && !(button & 32) && (button & 3) < 2) {
            queue((button & 1) ? mouse::Event::wheel_down : mouse::Event::wheel_up);
            ++ms.changes;
        }
        return;
    }
    if ((button & 32) && is_press) return;  // motion
    ++ms.changes;
    switch (button & 3) {
    case 0:
        if (is_press) press(ms.left, ms.right, now_ms);
        else release(ms.left, mouse::Event::left_click);
        break;
    case 2:
        if (is_press) press(ms.right, ms.left, now_ms);
        else release(ms.right, mouse::Event::right_click);
        break;
    case 3:  // a release that does not say which button (X10 form)
        if (!is_press || button == 3) {
            release(ms.left, mouse::Event::left_click);
            release(ms.right, mouse::Event::right_click);
        }
        break;
    default: break;
    }
}

bool mouse_news() {
    if (ms.changes == ms.read_changes || ms.changes == ms.woken_for) return false;
    ms.woken_for = ms.changes;
    return true;
}

long long mouse_hold_due() {
    long long due = -1;
    for (const Button* b : {&ms.left, &ms.right})
        if (b->down && !(ms.left.down && ms.right.down) && (due < 0 || b->next_hold < due)) due = b->next_hold;
    return due;
}

std::string mouse_modes_on() {
    return ms.started ? "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h" : "";
}

void mouse_reset() { ms = Mouse{}; }

}  // namespace px

namespace mouse {

using px::ms;

bool driver_present() {
    const char* off = std::getenv("HARUMO_MOUSE");
    if (off && std::strcmp(off, "0") == 0) return false;
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return false;
    if (std::strcmp(term, "linux") == 0 || std::strncmp(term, "vt", 2) == 0) return false;
    return true;
}

void start_service() {
    if (ms.started) return;
    ms.started = true;
    px::apply_mouse_modes();
}

void stop_service() {
    if (!ms.started) return;
    ms.started = false;
    ms.left = ms.right = px::Button{};
    ms.count = 0;
    px::apply_mouse_modes();
}

void start_graphics() {}
void stop_graphics() {}
void show_pointer() { ms.shown = true; }
void hide_pointer() { ms.shown = false; }

void read_position(int& row, int& col) {
    ms.read_changes = ms.changes;
    row = ms.row;
    col = ms.col;
}

void move_pointer(int row, int col) {
    ms.row = px::clamp(row, ms.first_row, ms.last_row);
    ms.col = px::clamp(col, 1, 80);
}

void limit_rows(int first, int last) {
    if (first < 1) first = 1;
    if (last > 25) last = 25;
    if (first > last) return;
    ms.first_row = first;
    ms.last_row = last;
    ms.row = px::clamp(ms.row, first, last);
}

void set_speed(int, int) {}

Event read_event() {
    long long now = dos::ticks_ms();
    px::check_hold(ms.left, ms.right, Event::left_hold, now);
    px::check_hold(ms.right, ms.left, Event::right_hold, now);
    if (ms.count == 0) return Event::none;
    Event e = ms.q[ms.head];
    ms.head = (ms.head + 1) % px::EVENTS;
    --ms.count;
    return e;
}

void clear_buttons() {
    ms.count = 0;
    // Buttons still down give nothing more until they are let go.
    for (px::Button* b : {&ms.left, &ms.right})
        if (b->down) {
            b->swallow = true;
            b->next_hold = 1LL << 62;
        }
}

}  // namespace mouse
