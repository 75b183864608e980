// The rows of the lines taken in one go are drawn once at its end; the
// screen must come out exactly as when every line is drawn as it comes: in
// every layout, with the scroll-back view open, as windows fill up and
// overflow, as the marker moves from window to window, for lines in pieces.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "platform/screen.h"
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
