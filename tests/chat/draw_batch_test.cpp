// The rows of the lines taken in one go are drawn once at its end; the
// screen must come out exactly as when every line is drawn as it comes: in
// every layout, with the scroll-back view open, as windows fill up and
// overflow, as the marker moves from window to window, for lines in pieces;
// and so must the windows drawn again from the slots' recent lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "support/sim_fixture.h"

namespace {

// Lines from a few speakers and some from none; every seventh is long
// enough to take two or three pieces.
std::string conference(int lines, int speakers) {
    std::string out;
    for (int i = 0; i < lines; ++i) {
        std::string remark = sj("こんにちは") + " " + std::to_string(i);
        if (i % 7 == 3) remark += std::string(100 + i % 80, 'x');
        if (i % 11 == 5) out += sj("お知らせ ") + std::to_string(i) + "\r\n";
        else out += "[ch1:" + std::to_string(i % 90) + ":sp" + std::to_string(i % speakers) + "]" + remark + "\r\n";
    }
    return out;
}

struct Layout {
    const char* name;
    int windows;  // 1: the single stream
    bool view;    // the scroll-back view over the upper rows
};

std::vector<scr::Cell> screen_cells() {
    std::vector<scr::Cell> cells;
    for (int r = 1; r <= scr::ROWS; ++r)
        for (int c = 1; c <= scr::COLS; ++c) cells.push_back(scr::cell(r, c));
    return cells;
}

bool same(const std::vector<scr::Cell>& a, const std::vector<scr::Cell>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].ch != b[i].ch || a[i].attr != b[i].attr || a[i].half != b[i].half) return false;
    return true;
}

class DrawBatchTest : public SimTest {
protected:
    // A clean start in the layout, the line open.
    void start(const Layout& l) {
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.auto_window = 1;
        environment_record.backlog_lines = 25;
        store_init();
        open_line();
        if (l.windows == 1) layout_single();
        else layout_split(l.windows);
        if (l.view) view_open();
    }
    // The screen after the lines, taken in goes or a character at a time.
    std::vector<scr::Cell> after(const Layout& l, const std::string& text, bool in_goes, std::string& dump) {
        start(l);
        sim::deliver(text);
        for (int i = 0; i < 10000000 && sim::received_left() > 0; ++i) {
            if (in_goes) poll_received();
            else poll_line();
        }
        dump = sim::dump();
        std::vector<scr::Cell> cells = screen_cells();
        // The windows drawn again from the slots' recent lines, in a layout
        // that shows more of them.
        layout_split(l.windows == 7 ? 5 : 7);
        const std::vector<scr::Cell> redrawn = screen_cells();
        cells.insert(cells.end(), redrawn.begin(), redrawn.end());
        dump += sim::dump();
        store_free();
        return cells;
    }
};

TEST_F(DrawBatchTest, ScreenIsTheSameAsLineByLine) {
    const Layout layouts[] = {{"single", 1, false}, {"single under the view", 1, true}, {"2 windows", 2, false},
                              {"3 windows", 3, false}, {"5 windows", 5, false},  {"7 windows", 7, false}};
    const int counts[] = {1, 2, 5, 30, 400};
    for (const Layout& l : layouts) {
        for (int n : counts) {
            for (int speakers : {1, 3, 9}) {
                SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(n) + " lines from " +
                             std::to_string(speakers) + " speakers");
                const std::string text = conference(n, speakers);
                std::string by_line, in_goes;
                const auto want = after(l, text, false, by_line);
                const auto got = after(l, text, true, in_goes);
                EXPECT_TRUE(same(want, got)) << "line by line:\n" << by_line << "in goes:\n" << in_goes;
            }
        }
    }
}

// Bytes of every kind, taken in runs or a byte at a time, come out the same:
// control characters in lines, lead bytes without a trail or at the end of
// a line, half-width characters, lines too long for the line buffer.
TEST_F(DrawBatchTest, AnyBytesTakeTheSameWayInRuns) {
    uint32_t state = 2463534242u;
    auto next = [&](uint32_t below) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % below;
    };
    for (int round = 0; round < 20; ++round) {
        std::string text;
        for (int line = 0; line < 40; ++line) {
            if (next(3) == 0) text += "[ch1:1:sp" + std::to_string(next(5)) + "]";
            const int length = next(8) == 0 ? 200 + (int)next(400) : (int)next(90);
            for (int k = 0; k < length; ++k) {
                switch (next(10)) {
                case 0: text += (char)(0x81 + next(0x1F)); break;               // a lead byte
                case 1: text += (char)(0xE0 + next(0x1D)); break;               // a lead byte
                case 2: text += (char)(0x20 + next(0x20)); break;               // blanks, digits, signs
                case 3: text += (char)(0xA1 + next(0x3F)); break;               // half-width
                case 4: text += "\t\r\x07\x00"[next(4)]; break;               // dropped controls
                case 5: text += (char)(0x80 + next(0x7D)); break;               // the trail range
                default: text += (char)('a' + next(26)); break;
                }
            }
            text += next(6) == 0 ? "\n" : "\r\n";
        }
        for (const Layout& l : {Layout{"single", 1, false}, Layout{"5 windows", 5, false}}) {
            SCOPED_TRACE(std::string(l.name) + ", round " + std::to_string(round));
            std::string by_byte, in_runs;
            const auto want = after(l, text, false, by_byte);
            const auto got = after(l, text, true, in_runs);
            EXPECT_TRUE(same(want, got)) << "a byte at a time:\n" << by_byte << "in runs:\n" << in_runs;
        }
    }
}

// Lines already on the screen before a go move up under the new ones, and
// the marker of before loses its mark only where it is no longer the
// marker: the lines come a few at a time, each few in a go of its own, and
// between them something else draws over the rows, as a key's action or a
// notice would.
TEST_F(DrawBatchTest, RowsOfBeforeMoveUpUnderTheNewOnes) {
    const Layout layouts[] = {{"single", 1, false}, {"2 windows", 2, false}, {"3 windows", 3, false},
                              {"5 windows", 5, false}, {"7 windows", 7, false}};
    const std::string text = conference(120, 4);
    auto screen_after = [&](const Layout& l, int per_go, bool in_goes) {
        start(l);
        int go = 0;
        for (size_t at = 0; at < text.size(); ++go) {
            size_t end = at;
            for (int k = 0; k < per_go && end < text.size(); ++k) end = text.find('\n', end) + 1;
            sim::deliver(text.substr(at, end - at));
            while (sim::received_left() > 0) {
                if (in_goes) poll_received();
                else poll_line();
            }
            if (go % 3 == 1) {
                scr::set_cursor(1 + go % 20, 30);
                scr::print("#" + std::to_string(go));
            }
            at = end;
        }
        std::vector<scr::Cell> cells = screen_cells();
        store_free();
        return cells;
    };
    for (const Layout& l : layouts) {
        for (int per_go : {1, 2, 3, 50}) {
            SCOPED_TRACE(std::string(l.name) + ", " + std::to_string(per_go) + " lines a go");
            const auto want = screen_after(l, per_go, false);
            const std::string by_line = sim::dump();
            const auto got = screen_after(l, per_go, true);
            EXPECT_TRUE(same(want, got)) << "line by line:\n" << by_line << "in goes:\n" << sim::dump();
        }
    }
}

}  // namespace
