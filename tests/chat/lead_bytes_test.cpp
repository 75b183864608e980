// Bytes FDh to FFh are lead bytes like 81h-9Fh and E0h-FCh: with the byte
// after them they make one double-byte character, which the screen shows
// whole in two columns and the log keeps whole; a lead byte before a line
// end, a blank or a control character has no trail and is dropped from
// both. The screen and the log must never tell the same line apart.
#include <string>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "platform/terminal/screen.h"
#include "support/sim_fixture.h"

namespace {

class LeadBytesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        environment_record.active_delimiter.set("[::]");
        environment_record.log_mode = 1;
        environment_record.time_options = 0;
        environment_record.log_path.set("C:\\HARUMO\\");
        open_line();
        open_log(false);
        ASSERT_TRUE(log_state.log_open);
    }
    // The host sends the line; what the day log then holds of it.
    std::string receive_and_log(const std::string& line) {
        sim::deliver(line + "\r\n");
        for (int i = 0; i < 100000 && sim::received_left() > 0; ++i) poll_line();
        close_log();
        return sim::read_file("C:\\HARUMO\\CB.C20");
    }
};

TEST_F(LeadBytesTest, HighLeadBytesAreOneCharacterOnTheScreenAndInTheLog) {
    struct Case {
        const char* what;
        std::string line;    // x stands for the byte under test
        std::string shown;   // row 21, UTF-8
        std::string logged;  // the line in the log
        int pair_col;        // where the byte's character starts, 0: none
    };
    const std::string day = sj("日");
    const Case cases[] = {
        {"before a letter", "ABxCD", "AB〓D", "ABxCD", 3},
        {"before a well-formed character", "AxB" + day, "A〓" + std::string("日"), "AxB" + day, 2},
        {"after a well-formed character, at the end", day + "x", "日", day, 0},
        {"before a blank", day + "x " + day, "日 日", day + " " + day, 0},
        {"before a control character", "ax\x01" "b", "ab", "ab", 0},
        {"twice", "xxC", "〓C", "xxC", 1},
    };
    for (uint8_t b : {0xFD, 0xFE, 0xFF}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(b) + " " + c.what);
            SetUp();
            auto with = [b](std::string s) {
                for (char& ch : s)
                    if (ch == 'x') ch = (char)b;
                return s;
            };
            const std::string logged = receive_and_log(with(c.line));
            EXPECT_EQ(trimmed_row(21), c.shown) << SCREEN_DUMP();
            EXPECT_EQ(logged, with(c.logged) + "\r\n");
            if (c.pair_col) {
                const scr::Cell& left = scr::cell(21, c.pair_col);
                EXPECT_EQ(left.ch >> 8, b);
                EXPECT_EQ(left.half, 1);
                EXPECT_EQ(scr::cell(21, c.pair_col + 1).half, 2);
            }
        }
    }
}

}  // namespace
