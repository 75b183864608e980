// Keys that reach the program in one burst act exactly as when typed one by
// one: the modifiers of a key belong to that key, never to the one before.
#include <gtest/gtest.h>

#include <thread>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Left is the cursor left (with Ctrl: to the start), Ctrl+Home deletes
// from the start to the cursor, Shift+F1 (F11) deletes the same.
const char kBurstKeyFile[] =
    "F10  45  END\r\n"
    "^M   5\r\n"
    "^\\   1\r\n"
    "^]   2\r\n"
    "^L   11\r\n"
    "F11  10  SF1\r\n"
    "CLS  10\r\n";

struct BurstCase {
    const char* name;
    Strings keys;          // after "abc" with the cursor at its end
    const char* expected;  // the input line afterwards
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

const BurstCase kBursts[] = {
    // One by one: "ab|c", then "ab" deleted, then "z" before "c".
    {"left_then_ctrl_home", {"Left", "C-Home", "z"}, "zc"},
    {"left_then_shift_f1", {"Left", "S-F1", "z"}, "zc"},
    {"ctrl_left_then_right", {"C-Left", "Right", "z"}, "azbc"},
};

class KeyBurst : public ProgramTest, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(KeyBurst, ActsAsKeysTypedOneByOne) {
    const BurstCase& c = GetParam();
    Launch how;
    how.key_file = kBurstKeyFile;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    for (bool burst : {false, true}) {
        SCOPED_TRACE(burst ? "in one burst" : "one by one");
        pane().type("abc");
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == "abc"; }, "\"abc\""));
        if (burst) {
            pane().send_keys(c.keys);
        } else {
            for (const std::string& k : c.keys) {
                pane().send_keys(k);
                std::this_thread::sleep_for(150ms);  // well apart: each key read on its own
            }
        }
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line() == c.expected; },
                                std::string("the input line \"") + c.expected + "\""));
        pane().send_keys("C-l");
        ASSERT_TRUE(wait_screen([&](const ScreenGrid&) { return input_line().empty(); }, "an empty input line"));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, KeyBurst, ::testing::ValuesIn(kBursts),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
