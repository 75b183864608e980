/*
 * Runs exit_confirmation() on the simulated terminal and checks what it leaves in
 * run_flags.exit_requested and on the screen. The call blocks in its own input loop, so keys are
 * queued with a time beforehand or pushed by an idle callback while the dialog waits.
 */
#include <string>
#include <vector>

#include "app/startup.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/key_table.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"
#include "tools/dialogs.h"

namespace {

constexpr uint16_t ESC = 27, CR = 13;

class ExitConfirmationTest : public SimTest {};

TEST_F(ExitConfirmationTest, OnlyTheSecondItemEndsTheProgram) {
    const struct {
        const char* what;
        std::vector<uint16_t> keys;   // pressed a second apart
        bool exit;
    } cases[] = {
        {"終了 する", {kbd::KEY_DOWN, CR}, true},
        {"終了しない", {CR}, false},
        {"ESC", {ESC}, false},
        {"ESC on the second item", {kbd::KEY_DOWN, ESC}, false},
        {"no key for twenty seconds", {}, false},
    };
    for (const auto& c : cases) {
        reset_everything();
        // Starts the flag at the opposite of the expected value, so a dialog that returned without
        // writing it would fail the case.
        run_flags.exit_requested = !c.exit;
        long long at = 1000;
        for (uint16_t k : c.keys) sim::push_key_at(at += 1000, k);
        exit_confirmation();
        EXPECT_EQ(run_flags.exit_requested, c.exit) << c.what;
    }
}

TEST_F(ExitConfirmationTest, KeysTypedAheadDoNotChoose) {
    sim::push_key(kbd::KEY_DOWN);
    sim::push_key(CR);
    // The timed ESC arrives once the dialog is open. Had the two earlier keys survived, they would
    // already have chosen the exit item.
    sim::push_key_at(2000, ESC);
    exit_confirmation();
    EXPECT_FALSE(run_flags.exit_requested);
}

TEST_F(ExitConfirmationTest, OpensAtTheExitKeysLabelAndRestoresTheScreen) {
    key_table[1] = 45;   // function key 1, label at column 9
    for (int r = 1; r <= 24; ++r) {
        scr::set_cursor(r, 1);
        scr::print("conversation ");
        scr::print_number(r);
    }
    const std::string before = sim::dump();
    std::string during;
    sim::on_idle([&] {
        during = sim::dump();
        sim::push_key(ESC);
        return true;
    });
    exit_confirmation();
    sim::on_idle(nullptr);
    EXPECT_EQ(menu.menu_top, 20);
    EXPECT_EQ(menu.menu_left, 9);
    EXPECT_NE(during.find("確　認"), std::string::npos) << during;
    EXPECT_NE(during.find("終了 する"), std::string::npos) << during;
    EXPECT_EQ(sim::dump(), before);
}

}  // namespace
