// The posix renderer drawing into a real terminal: random series of changes
// to the cell model, each frame written into a tmux pane, and every cell of
// the pane compared with the model after each frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "e2e/tmux_pane.h"
#include "platform/cp932.h"
#include "platform/posix/render.h"
#include "platform/screen.h"
#include "terminal/cell_changes.h"
#include "terminal/terminal_model.h"

namespace {

// The pane as the model of a terminal: its cells and its cursor.
term::Screen shown(e2e::TmuxPane& pane) {
    const e2e::ScreenGrid g = pane.capture();
    term::Screen t(scr::ROWS, scr::COLS, false, false);
    for (int r = 1; r <= scr::ROWS; ++r)
        for (int c = 1; c <= scr::COLS; ++c) {
            const e2e::Cell& x = g.at(r, c);
            term::Cell& y = t.at(r, c);
            y.fg = x.fg;
            y.bg = x.bg;
            y.reverse = x.reverse;
            if (x.continuation()) {
                y.continuation = true;
                y.cp = 0;
                continue;
            }
            size_t i = 0;
            y.cp = cp932::decode_utf8(x.text, i);
            y.wide = c < scr::COLS && g.at(r, c + 1).continuation();
        }
    const std::string cursor = pane.format("#{cursor_x} #{cursor_y} #{cursor_flag}");
    int x = 0, y = 0, flag = 0;
    if (std::sscanf(cursor.c_str(), "%d %d %d", &x, &y, &flag) == 3) {
        t.col = x + 1;
        t.row = y + 1;
        t.cursor_visible = flag != 0;
    }
    return t;
}

class RenderInTmux : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/harumo-render-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        const std::string fifo = dir_ + "/frames";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        // The pane passes the frames to the terminal untouched: no output
        // processing (a line feed stays a line feed), no echo.
        std::string error;
        ASSERT_TRUE(pane_.start("stty raw -echo -opost; exec cat " + e2e::shell_quote(fifo), dir_, dir_ + "/pane.log",
                                &error))
            << error;
        // The writer's open waits for cat to open its end.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((fd_ = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(fd_, 0) << "cat did not open the fifo";
        ::fcntl(fd_, F_SETFL, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }

    // Writes the frame and waits until the pane shows the cell model; the
    // difference that stayed when it does not.
    std::string draw_frame() {
        std::string out;
        px::render_frame(out);
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fd_, out.data() + at, out.size() - at);
            if (n <= 0) return "the pane took no more bytes";
            at += (size_t)n;
        }
        frames_ += out;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::string difference;
        do {
            difference = term::model_difference(shown(pane_), scr::ROWS);
            if (difference.empty()) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (std::chrono::steady_clock::now() < until);
        return difference;
    }

    std::string dir_;
    e2e::TmuxPane pane_;
    int fd_ = -1;
    std::string frames_;
};

// tmux draws characters of ambiguous width one column wide; the renderer
// must be right when the width probe said so and when it got no answer.
TEST_F(RenderInTmux, EveryCellMatchesTheModelAfterEveryFrame) {
    for (px::Width answer : {px::Width::narrow, px::Width::unknown}) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE((answer == px::Width::narrow ? "narrow, seed " : "unknown, seed ") + std::to_string(seed));
            scr::reset();
            px::RenderTarget target;
            target.ambiguous = answer;
            target.box = answer;
            px::render_reset(target);
            frames_.clear();
            std::mt19937 random(seed);
            term::CellChanges changes;
            changes.next = [&random] { return (uint8_t)(random() >> 24); };
            std::string difference = draw_frame();
            for (int step = 0; step < 400 && difference.empty(); ++step)
                if (!changes.apply() || step % 10 == 9) difference = draw_frame();
            if (difference.empty()) difference = draw_frame();
            ASSERT_EQ(difference, "") << "after the frames in " << dir_ << "/pane.log\n"
                                      << pane_.capture().dump();
        }
    }
}

}  // namespace
