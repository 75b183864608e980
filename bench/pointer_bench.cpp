// The pointer against a key: with the mouse on, how fast the screen answers
// a pointer move in a menu (the highlight follows it) and over the label
// line (the label lights up), beside a key that moves the same highlight.
// Each is timed from the write of the terminal's report (or the key) to
// the first byte of the program's answer.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "program.h"

namespace bench {
namespace {

constexpr const char* KEY_F10 = "\x1b[21~";  // the exit confirmation in the sample key file
constexpr const char* KEY_DOWN = "\x1b[B";
constexpr const char* KEY_UP = "\x1b[A";
constexpr size_t USE_MOUSE_OFFSET = 4;  // the mouse setting's word in CHAT.ENV

// The exit menu's two items: it opens at the F10 label (row 24, column 73)
// and moves up and left to fit, so its items stand on rows 21 and 22 from
// column 70.
constexpr int MENU_FIRST_ROW = 21, MENU_COL = 72;
constexpr int LABEL_ROW = 24, LABEL_A_COL = 11, LABEL_B_COL = 18;  // F1's and F2's labels

std::string motion(int row, int col) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + path);
}

// CHAT.ENV with the mouse on for the time of the run; the record before is
// put back afterwards.
class MouseOn {
public:
    explicit MouseOn(const std::string& dir) : path_(dir + "/CHAT.ENV"), saved_(read_file(path_)) {
        if (saved_.size() != 512) throw std::runtime_error("CHAT.ENV is not a settings record");
        std::string on = saved_;
        on[USE_MOUSE_OFFSET] = 1;
        on[USE_MOUSE_OFFSET + 1] = 0;
        write_file(path_, on);
    }
    ~MouseOn() {
        try {
            write_file(path_, saved_);
        } catch (...) {
        }
    }

private:
    std::string path_, saved_;
};

void settle(Program& p) {
    if (!p.term().wait_quiet(milliseconds(30), patience(5000)))
        throw std::runtime_error("the program's output did not settle");
}

// Sends each input in turn, once the answer to the one before has settled,
// and keeps the time to the first byte of each answer.
void time_answers(Program& p, const std::string& a, const std::string& b, int count, std::vector<double>& ms,
                  int& unanswered) {
    for (int i = 0; i < count; ++i) {
        const uint64_t from = p.term().total();
        const auto t = Clock::now();
        p.type(i % 2 == 0 ? a : b);
        if (!p.term().wait_for_output(from, patience(1000))) {
            ++unanswered;
            continue;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(p.term().last_arrival() - t).count());
        settle(p);
    }
}

}  // namespace

void bench_pointer(const Settings& s, Results& r) {
    MouseOn mouse(s.dir);
    ProgramOptions o;
    o.dir = s.dir;
    o.wrap = s.wrap;
    Program p(o);
    p.wait_prompt();
    settle(p);

    // Over the labels, in the input line.
    const uint64_t from = p.term().total();
    p.type(motion(LABEL_ROW, LABEL_B_COL));
    p.term().wait_for_output(from, milliseconds(300));
    settle(p);
    time_answers(p, motion(LABEL_ROW, LABEL_A_COL), motion(LABEL_ROW, LABEL_B_COL), s.pointer_moves,
                 r.pointer_label_ms, r.pointer_unanswered);

    // In the exit menu: the keys, then the pointer, moving the same
    // highlight between the two items.
    const uint64_t before_menu = p.term().total();
    p.type(KEY_F10);
    if (!p.term().wait_for("終了しない", before_menu, patience(3000))) throw std::runtime_error("the exit menu did not open");
    settle(p);
    time_answers(p, KEY_DOWN, KEY_UP, s.pointer_moves, r.menu_key_ms, r.pointer_unanswered);
    // Whichever item the keys left current: the pointer on the second item,
    // then on the first (the first report after the keys may only tell
    // where the pointer is).
    for (int row : {MENU_FIRST_ROW + 1, MENU_FIRST_ROW}) {
        const uint64_t from = p.term().total();
        p.type(motion(row, MENU_COL));
        p.term().wait_for_output(from, milliseconds(300));
        settle(p);
    }
    time_answers(p, motion(MENU_FIRST_ROW + 1, MENU_COL), motion(MENU_FIRST_ROW, MENU_COL), s.pointer_moves,
                 r.pointer_menu_ms, r.pointer_unanswered);
    p.stop();
}

}  // namespace bench
