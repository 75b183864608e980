// The sim backend's state, shared by its files.
#pragma once
#include "platform/line/serial.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/text/char_code.h"
#include "platform/terminal/mouse.h"

namespace sim {

struct Key {
    uint16_t code;
    uint8_t mods;
};
struct TimedKey {
    long long at;
    Key key;
};
struct TimedBytes {
    long long at;
    std::string bytes;
};

struct State {
    // clock: base is seconds since midnight at reset, ms counts from reset
    int base_seconds = 12 * 3600;
    long long ms = 0;
    int year = 2026, month = 12, day = 20;

    std::deque<Key> keys;
    std::vector<TimedKey> timed_keys;
    uint8_t held = 0;
    int unheld_typed = 0;   // typed characters with no Shift-JIS form
    bool acting_on_key = false;  // a key was read and no key looked for since
    uint8_t read_ctrl = 0;       // CTRL of the key read last
    uint8_t last_mods = 0;       // SHIFT and CTRL of the key read last
    std::deque<uint16_t> pending_keys;   // pushed by the program itself
    bool keys_programmed = false;
    std::function<bool()> idle_hook;
    long long idle_limit_ms = 120000;
    long long idle_ms = 0;

    std::deque<uint8_t> rx;
    std::vector<TimedBytes> timed_rx;
    std::string tx;
    bool shared = false;
    std::string open_failure;
    bool module_open = false;
    int speed = 0;
    bool hung = false, hangup_noticed = false;
    bool secret_asked = false;
    bool local_echo = false;
    bool line_reconnects = false;
    bool send_stuck = false;
    bool write_hangs_up = false;
    // the own line's character code, and what it makes of received bytes
    char_code::Decoder decoder;
    std::string sent_as;
    int unheld_sent = 0;
    bool connects_slowly = false, connecting = false, open_failed = false;
    bool shared_line_ended = false;
    // what was sent outside lines: a "<BREAK>" in tx for each break, and
    // whether the line has one to send
    bool has_break = true;
    int breaks = 0;
    serial::LineEnd line_end = serial::LineEnd::cr;
    bool marks_prompts = false;

    long memory_limit = -1;
    long memory_used = 0;
    std::map<void*, long> blocks;

    std::vector<std::string> pause_screens;
    std::string console;
    int bells = 0;
    bool released = true;   // the screen is taken only by plat::start
    bool console_while_held = false;
    bool stop = false;
    std::string tail;
    std::string tail_utf8;  // the same as given, for the check of its characters
    std::map<std::string, std::string> env;
    std::string last_command;

    bool mouse_present = false;
    // the mouse service: its pointer, the rows it may reach and the button
    // events waiting to be read
    bool mouse_service = false;
    bool mouse_graphics = false;
    bool pointer_visible = false;
    int pointer_shows = 0, pointer_hides = 0;
    int mouse_row = 1, mouse_col = 1;
    int mouse_first_row = 1, mouse_last_row = 25;
    int mouse_speed_x = 0, mouse_speed_y = 0;
    std::deque<mouse::Event> mouse_events;
    int mouse_clears = 0;
    bool ime_on = false;

    std::string root;   // host directory behind drive C
};
extern State st;

// Moves keys and bytes whose time has come into their queues.
void release_due();
// The earliest scheduled key or byte time, or -1.
long long next_scheduled();
// Advances the clock, releasing what falls due.
void advance(long long ms);

}  // namespace sim
