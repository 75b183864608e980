#include "tools/control_character.h"

#include <string>
#include <vector>

#include "app/key_definitions.h"
#include "chat/line.h"
#include "foundation/run_flags.h"
#include "platform/terminal/keyboard.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

constexpr uint16_t CTRL_V = 0x16;
constexpr int CONTROL_BASE = 30;  // slot of control code c: c + 30

class ControlCharacterTest : public SimTest {
protected:
    // A clean start on an own or a shared line, with Ctrl+V bound to the
    // control-character key and F5 to the break.
    void start(bool shared = false) {
        reset_everything();
        key_table[CTRL_V + CONTROL_BASE] = F_CONTROL_CHARACTER;
        key_table[5] = F_BREAK;
        sim::set_shared_line(shared);
        open_line();
    }
    // Ctrl+V pressed, then the keys given, each once the program waits for
    // one; what row 22 showed while the second key was awaited.
    std::string press_ctrl_v_then(const std::vector<uint16_t>& keys) {
        size_t next = 0;
        std::string waiting;
        sim::on_idle([&] {
            if (waiting.empty()) waiting = sim::row_utf8(22);
            if (next == keys.size()) return false;
            sim::push_key(keys[next++]);
            return true;
        });
        last_key = CTRL_V;
        dispatch_key();
        sim::on_idle({});
        return waiting;
    }
};

TEST_F(ControlCharacterTest, TheSecondKeySendsItsControlCharacterAtOnce) {
    const struct {
        const char* what;
        uint16_t key;
        std::string sent;
    } cases[] = {
        {"Ctrl+C", 0x03, "\x03"},
        {"Ctrl+D", 0x04, "\x04"},
        {"Ctrl+Z", 0x1A, "\x1a"},
        {"Ctrl+\\", 0x1C, "\x1c"},
        {"Ctrl+]", 0x1D, "\x1d"},
        {"Esc", 0x1B, "\x1b"},
        {"Enter", 0x0D, "\r"},
        {"Backspace", 0x08, "\x08"},
        {"Ctrl+V itself", CTRL_V, "\x16"},
        {"a", 'a', "\x01"},
        {"A", 'A', "\x01"},
        {"c", 'c', "\x03"},
        {"z", 'z', "\x1a"},
        {"@", '@', "\x00"s},
        {"[", '[', "\x1b"},
        {"\\", '\\', "\x1c"},
        {"]", ']', "\x1d"},
        {"^", '^', "\x1e"},
        {"_", '_', "\x1f"},
        // every other key cancels
        {"`", '`', ""},
        {"{", '{', ""},
        {"?", '?', ""},
        {"1", '1', ""},
        {"blank", ' ', ""},
        {"DEL", 0x7F, ""},
        {"F1", kbd::KEY_PF1, ""},
        {"Insert", kbd::KEY_INS, ""},
        {"あ", 0x82A0, ""},
        {"ｱ", 0xB1, ""},
    };
    for (bool shared : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (shared ? " on a shared line" : " on an own line"));
            start(shared);
            // A line half in is no reason to wait: the byte bypasses the
            // input line and its sending.
            sim::deliver("prompt> ");
            const std::string before = sim::row_utf8(22);
            const std::string waiting = press_ctrl_v_then({c.key});
            EXPECT_NE(waiting.find("制御文字"), std::string::npos) << waiting;
            EXPECT_EQ(sim::sent(), c.sent);
            EXPECT_EQ(last_key, 0) << "the second key is the function's";
            EXPECT_EQ(sim::keys_left(), 0);
            EXPECT_EQ(sim::row_utf8(22), before) << "the notice is gone";
            EXPECT_EQ(sim::received_left(), 8) << "nothing received is taken meanwhile";
            EXPECT_EQ(line.last_sent.str(), "") << "no line was sent";
        }
    }
}

TEST_F(ControlCharacterTest, NoKeyWithinFiveSecondsSendsNothing) {
    start();
    press_ctrl_v_then({});
    EXPECT_EQ(sim::sent(), "");
    EXPECT_GE(sim::now_ms(), 5000);
    // a key after the wait is an ordinary key again
    sim::push_key('c');
    EXPECT_EQ(read_key(), 'c');
}

// Without a line to send on the user is told at once, and no second key
// is awaited: the key after Ctrl+V stays an ordinary key.
TEST_F(ControlCharacterTest, WithoutALineNothingIsAwaitedOrSent) {
    const struct {
        const char* what;
        void (*make)();
        const char* told;
    } cases[] = {
        {"hung up", [] { sim::hang_up(); }, "回線が無いため送信できません"},
        {"never opened", [] { close_line(); }, "回線が無いため送信できません"},
        {"offline test", [] { close_line(); run_flags.offline_test = true; }, "回線が無いため送信できません"},
        {"connecting", [] {
             close_line();
             sim::set_connects_slowly(true);
             open_line();
         }, "接続中のため送信できません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        c.make();
        sim::push_key(0x03);
        last_key = CTRL_V;
        dispatch_key();
        EXPECT_TRUE(sim::paused_showing(c.told)) << SCREEN_DUMP();
        EXPECT_EQ(sim::sent(), "");
        EXPECT_EQ(sim::keys_left(), 1);
    }
}

TEST_F(ControlCharacterTest, AFarEndThatDoesNotReadIsTold) {
    start();
    sim::set_send_stuck(true);
    press_ctrl_v_then({0x03});
    EXPECT_TRUE(sim::paused_showing("相手が受信しないため送信できません"));
    EXPECT_EQ(sim::sent(), "");
}

TEST_F(ControlCharacterTest, TheBreakGoesWhereTheLineHasOne) {
    const struct {
        const char* what;
        bool shared, without_break, hung;
        int breaks;
        const char* told;
    } cases[] = {
        {"a device", false, false, false, 1, "ブレークを送りました"},
        {"a shared line", true, false, false, 1, "ブレークを送りました"},
        {"a connection or a command", false, true, false, 0, "この回線にはブレークがありません"},
        {"a line that hung up", false, false, true, 0, "回線が無いため送信できません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.shared);
        sim::set_line_without_break(c.without_break);
        if (c.hung) sim::hang_up();
        last_key = kbd::KEY_PF1 + 4;
        dispatch_key();
        EXPECT_EQ(sim::breaks_sent(), c.breaks);
        EXPECT_EQ(sim::sent(), c.breaks ? "<BREAK>" : "");
        EXPECT_TRUE(sim::paused_showing(c.told)) << SCREEN_DUMP();
        EXPECT_EQ(last_key, 0);
    }
}

// In a prompt box and a menu the two keys are no keys of theirs.
TEST_F(ControlCharacterTest, PromptsAndMenusLeaveThemAlone) {
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        start();
        key_mode = mode;
        sim::push_key(0x03);
        last_key = CTRL_V;
        EXPECT_EQ(dispatch_key(), 0);
        last_key = kbd::KEY_PF1 + 4;
        EXPECT_EQ(dispatch_key(), 0);
        EXPECT_EQ(sim::sent(), "");
        EXPECT_EQ(sim::breaks_sent(), 0);
        EXPECT_EQ(sim::keys_left(), 1);
    }
}

}  // namespace
