// The pointer answered as promptly as a key: a move in a menu, a click in
// it, a label hovered, with the terminal's mouse reports (SGR form) sent
// into the pane as the terminal would send them.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "e2e/harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::string motion(int row, int col) {
    return "\x1b[<35;" + std::to_string(col) + ";" + std::to_string(row) + "M";
}
std::string left_click(int row, int col) {
    const std::string at = std::to_string(col) + ";" + std::to_string(row);
    return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

bool highlighted(const ScreenGrid& g, int row, int col) {
    return g.at(row, col).reverse && g.at(row, col).fg == kYellow;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

class Pointer : public ProgramTest {
protected:
    bool launch_with_mouse() {
        Launch how;
        how.env->set_word(env_offset::kUseMouse, 1);
        return launch(how) && wait_started();
    }

    // Milliseconds from send to the screen showing pred, polled as fast as
    // tmux answers; a negative value when it never did.
    double answered(const std::function<void()>& send, const std::function<bool(const ScreenGrid&)>& pred) {
        const auto t0 = Clock::now();
        send();
        const auto until = t0 + 3s;
        while (Clock::now() < until) {
            if (pred(screen())) return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            std::this_thread::sleep_for(2ms);
        }
        return -1;
    }

    // The rows and first column of the exit confirmation's two items.
    bool open_exit_menu(int& stay_row, int& leave_row, int& col) {
        pane().send_keys("F10");
        if (!wait_screen([](const ScreenGrid& g) { return g.find_row("終了しない") > 0; }, "the exit menu"))
            return false;
        ScreenGrid g = screen();
        stay_row = g.find_row("終了しない");
        leave_row = g.find_row("終了 する");
        const std::string text = g.row_text(stay_row);
        col = display_width(text.substr(0, text.find("終了しない"))) + 1;
        return leave_row > 0 && highlighted(g, stay_row, col);
    }
};

// Up and down the exit menu, by key and by pointer, five times each way:
// the pointer's highlight shows as soon as a key's (it used to wait for
// the clock's next second).
TEST_F(Pointer, MenuHighlightFollowsThePointerAsFastAsAKey) {
    ASSERT_TRUE(launch_with_mouse());
    int stay = 0, leave = 0, col = 0;
    ASSERT_TRUE(open_exit_menu(stay, leave, col)) << screen().dump();

    std::vector<double> key_ms, pointer_ms;
    for (int i = 0; i < 5; ++i) {
        for (int row : {leave, stay}) {
            double ms = answered([&] { pane().send_keys(row == leave ? "Down" : "Up"); },
                                 [&](const ScreenGrid& g) { return highlighted(g, row, col); });
            ASSERT_GE(ms, 0) << "the key did not move the highlight to row " << row;
            key_ms.push_back(ms);
        }
    }
    // The first report after the menu opened only tells where the pointer is.
    pane().send_bytes(motion(stay, col + 2));
    for (int i = 0; i < 5; ++i) {
        for (int row : {leave, stay}) {
            double ms = answered([&] { pane().send_bytes(motion(row, col + 2)); },
                                 [&](const ScreenGrid& g) { return highlighted(g, row, col); });
            ASSERT_GE(ms, 0) << "the pointer did not move the highlight to row " << row;
            pointer_ms.push_back(ms);
        }
    }
    const double key = median(key_ms), pointer = median(pointer_ms);
    std::printf("median latency in the menu: key %.1f ms, pointer %.1f ms\n", key, pointer);
    // 100 ms, or twice a key's time on a machine so loaded that keys are slow.
    EXPECT_LT(pointer, std::max(100.0, 2 * key));

    // A click on the item shown chooses it at once: the menu goes, the
    // program stays.
    double ms = answered([&] { pane().send_bytes(left_click(stay, col + 2)); },
                         [](const ScreenGrid& g) { return g.find_row("終了しない") == 0; });
    ASSERT_GE(ms, 0) << "the click did not close the menu";
    EXPECT_LT(ms, std::max(100.0, 2 * key));
    EXPECT_TRUE(wait_text(22, 1, "入力＞"));
    EXPECT_FALSE(exit_status().has_value()) << "the click chose to end the program";
}

// The label under the pointer lights up as soon as the pointer is on it.
TEST_F(Pointer, LabelHoverShowsAtOnce) {
    ASSERT_TRUE(launch_with_mouse());
    const int label_col[] = {9, 16, 23, 30, 37};
    std::vector<double> hover_ms;
    for (int c : label_col) {
        double ms = answered([&] { pane().send_bytes(motion(24, c + 2)); },
                             [&](const ScreenGrid& g) { return highlighted(g, 24, c + 2); });
        ASSERT_GE(ms, 0) << "the label at column " << c << " did not light up";
        hover_ms.push_back(ms);
    }
    std::vector<double> key_ms;
    std::string typed;
    for (char k : std::string("abcde")) {
        typed += k;
        double ms = answered([&] { pane().type(std::string(1, k)); },
                             [&](const ScreenGrid& g) { return g.text_at(22, 7, typed) == typed; });
        ASSERT_GE(ms, 0) << "the typed key did not show";
        key_ms.push_back(ms);
    }
    const double key = median(key_ms), hover = median(hover_ms);
    std::printf("median latency: key %.1f ms, label hover %.1f ms\n", key, hover);
    EXPECT_LT(hover, std::max(100.0, 2 * key));
}

}  // namespace
}  // namespace e2e
