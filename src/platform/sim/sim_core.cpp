// Clock, console, process, memory, files and screen reading of the sim backend.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/terminal/plain_output.h"
#include "platform/files/program_home.h"
#include "platform/terminal/screen.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"

namespace fs = std::filesystem;

namespace sim {

// Keeps the simulated machine in one State: tests script and inspect it through the sim functions,
// and the program reaches the same data through dos and plat. Time stands still until advance adds
// to st.ms; release_due then moves what has come due into the key and line queues. reset has to
// run before any file work, since it makes the temporary directory and maps drive C to it. The
// screen's cells live in scr and are turned into text here.
State st;

// Goes by list order, not by time: with st.ms at 100, an entry for 90 that stands before one for
// 50 is released first. The index moves on only when nothing was erased, because erase shifts the
// next entry into the same place.
void release_due() {
    for (size_t i = 0; i < st.timed_keys.size();) {
        if (st.timed_keys[i].at <= st.ms) {
            st.keys.push_back(st.timed_keys[i].key);
            st.timed_keys.erase(st.timed_keys.begin() + (long)i);
        } else {
            ++i;
        }
    }
    for (size_t i = 0; i < st.timed_rx.size();) {
        if (st.timed_rx[i].at <= st.ms) {
            for (char c : st.timed_rx[i].bytes) st.rx.push_back((uint8_t)c);
            st.timed_rx.erase(st.timed_rx.begin() + (long)i);
        } else {
            ++i;
        }
    }
}

// The earliest time among keys and line bytes, or -1 when nothing is scheduled; -1 also marks
// "none yet" during the search, so scheduled times must not be negative.
long long next_scheduled() {
    long long best = -1;
    for (auto& k : st.timed_keys)
        if (best < 0 || k.at < best) best = k.at;
    for (auto& b : st.timed_rx)
        if (best < 0 || b.at < best) best = b.at;
    return best;
}

void advance(long long ms) {
    // A step of zero or less never turns the clock back, but what is already due is still
    // released.
    if (ms > 0) st.ms += ms;
    release_due();
}

static void remove_root() {
    if (!st.root.empty()) {
        std::error_code ec;
        fs::remove_all(st.root, ec);
    }
}

void reset() {
    // Must come before the State is replaced, which forgets the old directory's path.
    remove_root();
    st = State{};
    char tmpl[] = "/tmp/harumo-sim-XXXXXX";
    char* dir = mkdtemp(tmpl);
    st.root = dir ? dir : "/tmp";
    fs::create_directories(st.root + "/HARUMO");
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        // Registered once however often reset runs; remove_root reads st.root at exit, so it is
        // the last directory that goes then.
        std::atexit(remove_root);
        cleanup_registered = true;
    }
    // Each letter is mapped anew, so no drive from an earlier test stays behind.
    for (char l = 'A'; l <= 'Z'; ++l) drives::map(l, "");
    drives::map('C', st.root);
    drives::set_current('C', "\\HARUMO");
    scr::reset();
    dos::clear_io_error();
}

void set_time(int hour, int minute, int second) {
    // Stores the time of day that ms 0 would have had, so that time_of_day gives the set time now.
    // With st.ms at 5000, 00:00:02 gives 2 - 5 = -3, brought into range as 86397; reading back,
    // 86397 + 5 wraps to 2.
    st.base_seconds = (int)((hour * 3600 + minute * 60 + second - st.ms / 1000) % 86400 + 86400) % 86400;
}
void set_date(int year, int month, int day) {
    st.year = year;
    st.month = month;
    st.day = day;
}
void advance_ms(long long ms) { advance(ms); }
long long now_ms() { return st.ms; }

void set_memory_limit(long bytes) { st.memory_limit = bytes; }

std::string& console() { return st.console; }
int bells() { return st.bells; }
bool screen_released() { return st.released; }
bool console_written_while_held() { return st.console_while_held; }
void request_stop() { st.stop = true; }
void set_command_tail(std::string_view utf8) {
    st.tail = cp932::from_utf8(utf8);
    st.tail_utf8 = std::string(utf8);
}
void set_env(const std::string& name, const std::string& value) { st.env[name] = value; }
std::string& last_command() { return st.last_command; }
void set_mouse_present(bool present) { st.mouse_present = present; }

std::string host_root() { return st.root; }

std::string host_path(std::string_view dos_path_utf8) {
    std::string host;
    if (drives::resolve(cp932::from_utf8(dos_path_utf8), host)) return host;
    return std::string();
}

// A DOS path on drive C as a host path below the root, directories that do
// not exist yet included.
static std::string plain_host_path(std::string_view dos_path_utf8) {
    std::string p(dos_path_utf8);
    if (p.size() >= 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':') p.erase(0, 2);
    for (char& c : p)
        if (c == '\\') c = '/';
    // A path without a leading slash counts from the program's directory, whatever the current one
    // is: C:A.TXT becomes /HARUMO/A.TXT.
    if (p.empty() || p[0] != '/') p = "/HARUMO/" + p;
    return st.root + p;
}

void write_file(std::string_view dos_path_utf8, std::string_view bytes) {
    std::string sjis = cp932::from_utf8(dos_path_utf8);
    std::string host;
    if (!drives::resolve(sjis, host)) host = plain_host_path(dos_path_utf8);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

// A missing file and an empty one both give an empty string; only found tells them apart.
std::string read_file(std::string_view dos_path_utf8, bool* found) {
    std::string host;
    if (found) *found = false;
    if (!drives::resolve(cp932::from_utf8(dos_path_utf8), host)) return std::string();
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::string();
    if (found) *found = true;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

uint16_t char_at(int row, int col) { return scr::cell(row, col).ch; }
uint8_t attr_at(int row, int col) { return scr::cell(row, col).attr; }

std::string row_sjis(int row) {
    std::string out;
    for (int c = 1; c <= scr::COLS; ++c) {
        const scr::Cell& cell = scr::cell(row, c);
        // A two-byte character is put out whole from one cell, 0x82A0 as 0x82 and 0xA0; a cell
        // with half 2 adds nothing, or it would appear twice.
        if (cell.half == 2) continue;
        if (cell.ch > 0xFF) {
            out += (char)(cell.ch >> 8);
            out += (char)(cell.ch & 0xFF);
        } else {
            out += (char)cell.ch;
        }
    }
    return out;
}

std::string text_at(int row, int first, int last) {
    std::string out;
    for (int c = first; c <= last && c <= scr::COLS; ++c) {
        const scr::Cell& cell = scr::cell(row, c);
        if (cell.half == 2) continue;
        uint16_t ch = cell.ch;
        // These single codes are drawn as lines before the conversion, since CP932 would take 0x95
        // to 0x9B for the first byte of a pair.
        switch (ch) {
            case 0x95: out += "─"; continue;
            case 0x96: out += "│"; continue;
            case 0x98: out += "┌"; continue;
            case 0x99: out += "┐"; continue;
            case 0x9A: out += "└"; continue;
            case 0x9B: out += "┘"; continue;
            case 0x80: out += "·"; continue;
            default: break;
        }
        // A control code shows as a question mark, so it cannot break the row apart.
        if (ch < 0x20) {
            out += '?';
            continue;
        }
        std::string bytes = ch > 0xFF ? std::string{(char)(ch >> 8), (char)(ch & 0xFF)} : std::string(1, (char)ch);
        out += cp932::to_utf8(bytes);
    }
    return out;
}

std::string row_utf8(int row) { return text_at(row, 1, scr::COLS); }

std::string dump() {
    std::string out;
    for (int r = 1; r <= scr::ROWS; ++r) {
        char num[8];
        std::snprintf(num, sizeof num, "%2d|", r);
        out += num;
        out += row_utf8(r);
        out += "|\n";
    }
    return out;
}

const std::vector<std::string>& screens_at_pauses() { return st.pause_screens; }

// Finds text within one row only, as dump puts bars, a line end and a row number between rows.
bool paused_showing(std::string_view utf8) {
    for (const auto& shot : st.pause_screens)
        if (shot.find(utf8) != std::string::npos) return true;
    return false;
}

}  // namespace sim

// ---- dos: the parts that are not files ----
namespace dos {

// Wraps at midnight, 86399 plus one second giving 0, while the date stays as set.
int time_of_day() { return (int)((sim::st.base_seconds + sim::st.ms / 1000) % 86400); }
long long ticks_ms() { return sim::st.ms; }
void today(int& year, int& month, int& day) {
    year = sim::st.year;
    month = sim::st.month;
    day = sim::st.day;
}
void sleep_ms(int ms) {
    auto& shots = sim::st.pause_screens;
    if (shots.size() >= 64) shots.erase(shots.begin());
    // Taken before the clock moves, so it shows what stood on the screen when the pause began.
    shots.push_back(sim::dump());
    sim::advance(ms);
}

void console_write(std::string_view text) {
    if (!sim::st.released) sim::st.console_while_held = true;
    sim::st.console.append(text);
}

std::string command_tail() { return sim::st.tail; }
std::string program_path() { return "C:\\HARUMO\\HARUMO.EXE"; }
std::string getenv(std::string_view name, bool* found) {
    auto it = sim::st.env.find(std::string(name));
    if (found) *found = it != sim::st.env.end();
    return it == sim::st.env.end() ? std::string() : it->second;
}

void* mem_alloc(long bytes) {
    if (bytes <= 0) return nullptr;
    // With a limit of 1000 and 900 held, 100 more bytes are granted and 101 refused.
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
    // A limit set below what is already held would give a negative rest.
    return left < 0 ? 0 : left;
}
void mem_free(void* p) {
    auto it = sim::st.blocks.find(p);
    if (it == sim::st.blocks.end()) return;
    sim::st.memory_used -= it->second;
    sim::st.blocks.erase(it);
    std::free(p);
}

int run_command(std::string_view command_line) {
    // Nothing is run: the command is only recorded, and 0 is returned.
    sim::st.last_command = std::string(command_line);
    return 0;
}

}  // namespace dos

namespace plat {

// The program lies in C:\HARUMO\ with its files beside it.
ProgramHome program_home() { return ProgramHome{sim::st.root + "/HARUMO", false, true}; }

// Written to the console record, as it is.
void print_plain(std::string_view sjis) { sim::st.console.append(sjis); }
// Converted because the console record is Shift-JIS; print_plain gets its text in that form
// already.
void print_file_name(std::string_view name) { sim::st.console.append(cp932::from_utf8(name)); }

}  // namespace plat
