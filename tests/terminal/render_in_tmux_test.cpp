// The posix renderer drawing into a real terminal: random series of changes
// to the cell model, each frame written into a tmux pane, and every cell of
// the pane compared with the model after each frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <locale.h>
#include <wchar.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "e2e/tmux_pane.h"
#include "platform/text/cp932.h"
#include "platform/terminal/posix/render.h"
#include "platform/terminal/screen.h"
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
    }

    // Starts the pane (in the given locale when not empty) with cat passing
    // the frames to the terminal untouched: no output processing (a line
    // feed stays a line feed), no echo.
    void start_pane(const std::string& locale = "", const std::string& locpath = "") {
        const std::string fifo = dir_ + "/frames";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        if (!locale.empty()) pane_.set_locale(locale, locpath);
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

    // Random series of changes, a frame after each series, the pane
    // compared with the model after each frame.
    void run_series(px::Width answer, const char* name) {
        for (uint32_t seed : {1u, 2u}) {
            SCOPED_TRACE(std::string(name) + ", seed " + std::to_string(seed));
            scr::reset();
            px::RenderTarget target;
            target.ambiguous = answer;
            target.box = answer;
            px::render_reset(target);
            std::mt19937 random(seed);
            term::CellChanges changes;
            changes.next = [&random] { return (uint8_t)(random() >> 24); };
            std::string difference = draw_frame();
            for (int step = 0; step < 400 && difference.empty(); ++step)
                if (!changes.apply() || step % 10 == 9) difference = draw_frame();
            if (difference.empty()) difference = draw_frame();
            ASSERT_EQ(difference, "") << "after the frames in " << dir_ << "/pane.log\n" << pane_.capture().dump();
        }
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
};

// A locale in dir whose character widths are those of C.UTF-8 except that
// every character the renderer may send of ambiguous East Asian width
// (symbols, Greek, Cyrillic, box drawing: whatever C.UTF-8 draws one column
// wide above U+00A0 but the half-width forms) takes two columns. False when
// it cannot be made.
bool make_wide_locale(const std::string& dir, std::string* error) {
    locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    if (!utf8) {
        *error = "no C.UTF-8 locale";
        return false;
    }
    const locale_t saved = ::uselocale(utf8);
    std::set<uint32_t> wide;
    auto consider = [&](uint32_t cp) {
        if (cp >= 0xA1 && !(cp >= 0xFF61 && cp <= 0xFFDC) && ::wcwidth((wchar_t)cp) == 1) wide.insert(cp);
    };
    for (uint32_t code = 0x8140; code <= 0xFCFC; ++code) consider(cp932::to_unicode((uint16_t)code));
    for (uint32_t cp = 0x2500; cp <= 0x257F; ++cp) consider(cp);
    consider(0xB7);
    ::uselocale(saved);
    ::freelocale(utf8);

    const std::string charmap = dir + "/UTF-8-WIDE";
    if (std::system(("zcat /usr/share/i18n/charmaps/UTF-8.gz > " + e2e::shell_quote(charmap)).c_str()) != 0) {
        *error = "cannot read /usr/share/i18n/charmaps/UTF-8.gz";
        return false;
    }
    std::ifstream in(charmap);
    std::stringstream text;
    text << in.rdbuf();
    std::string map = text.str();
    const size_t end = map.rfind("END WIDTH");
    if (end == std::string::npos) {
        *error = "the charmap has no WIDTH section";
        return false;
    }
    std::string added;
    char line[32];
    for (uint32_t cp : wide) {
        std::snprintf(line, sizeof line, cp > 0xFFFF ? "<U%08X>\t2\n" : "<U%04X>\t2\n", cp);
        added += line;
    }
    map.insert(end, added);
    std::ofstream(charmap) << map;
    // tmux takes en_US.UTF-8 or else C.UTF-8 whatever the environment
    // says; with LOCPATH pointing here, both are this one.
    for (const char* name : {"C.utf8", "en_US.utf8"}) {
        const std::string cmd = "localedef -i C -f " + e2e::shell_quote(charmap) + " " +
                                e2e::shell_quote(dir + "/" + name) + " >>" +
                                e2e::shell_quote(dir + "/localedef.log") + " 2>&1";
        if (std::system(cmd.c_str()) != 0 && ::access((dir + "/" + name + "/LC_CTYPE").c_str(), R_OK) != 0) {
            *error = "localedef failed: see " + dir + "/localedef.log";
            return false;
        }
    }
    return true;
}

// tmux draws characters of ambiguous width as its locale says: one column
// in C.UTF-8. The renderer must be right when the width probe said so and
// when it got no answer.
TEST_F(RenderInTmux, EveryCellMatchesTheModelWhenAmbiguousCharactersAreNarrow) {
    start_pane();
    run_series(px::Width::narrow, "narrow");
    run_series(px::Width::unknown, "no answer");
}

// In a locale that draws them two columns wide, with the probe saying so.
TEST_F(RenderInTmux, EveryCellMatchesTheModelWhenAmbiguousCharactersAreWide) {
    std::string error;
    ASSERT_TRUE(make_wide_locale(dir_, &error)) << error;
    // The test measures the pane's characters by the same locale.
    ::setenv("LOCPATH", dir_.c_str(), 1);
    start_pane("C.UTF-8", dir_);
    run_series(px::Width::wide, "wide");
    ::unsetenv("LOCPATH");
}

}  // namespace
