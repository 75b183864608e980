#include "app/main_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "chat/line.h"
#include "foundation/settings.h"
#include "screen/editor.h"
#include "support/sim_fixture.h"

namespace {

class MainLoopTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        environment_record.active_delimiter.set("[::]");
        open_line();
        init_editor();
    }
    // At the first wait with nothing to do: check, then Enter.
    static void when_idle(std::function<void()> check) {
        sim::on_idle([check, done = false]() mutable {
            if (done) return false;
            done = true;
            check();
            sim::push_key(13);
            return true;
        });
    }
};

// Received text is taken while the input line waits for a key; a prompt
// box waits with the line left alone, and what came meanwhile is shown
// once the input line waits again.
TEST_F(MainLoopTest, ReceivedTextWaitsWhileAPromptBoxIsOpen) {
    const std::string remark = "[a:b:Taro]hello";
    sim::deliver(remark + "\r\n");
    int left_in_prompt = -1;
    when_idle([&] { left_in_prompt = sim::received_left(); });
    prompt_line(20, "", "");
    EXPECT_EQ(left_in_prompt, (int)remark.size() + 2);
    EXPECT_NE(trimmed_row(21), remark);

    int left_on_input_line = -1;
    std::string shown;
    when_idle([&] {
        left_on_input_line = sim::received_left();
        shown = trimmed_row(21);
    });
    edit_line(22, 7);
    EXPECT_EQ(left_on_input_line, 0);
    EXPECT_EQ(shown, remark) << SCREEN_DUMP();
}

}  // namespace
