// A missing line shows and keeps showing: the reason when it cannot be
// opened or hangs up (also while the program waits idle), then the mark on
// row 23 until a line is open again; a line ended with Enter meanwhile is
// not sent and not lost.
#include <gtest/gtest.h>

#include "app/startup.h"
#include "chat/line.h"
#include "screen/layout.h"
#include "support/key_script.h"
#include "support/sim_fixture.h"

namespace {

class NoLine : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim::write_file("C:\\HARUMO\\CHAT3.KEY", sj("F10 45 終了\r\n^M 5\r\n^[ 13\r\n"));
        sim::set_idle_limit_ms(60000);
    }
    static bool mark_shown() {
        if (sim::text_at(23, 1, 6) != "回線断") return false;
        for (int c = 1; c <= 6; ++c)
            if (sim::attr_at(23, c) != ATTR_REV_GREEN) return false;
        return true;
    }
    static std::string input_row() { return sim::text_at(22, 7, 40); }
};

TEST_F(NoLine, ALineThatCannotOpenIsMarkedAndEnterKeepsTheText) {
    sim::set_line_open_failure("回線 …/line は他のプログラムが使用中です (プロセス 4242)");
    bool marked_at_start = false, kept = false;
    std::string typed_line;
    script({
        [&] {
            marked_at_start = mark_shown();
            sim::type("hello");
            sim::push_key(13);
        },
        [&] {
            typed_line = input_row();
            kept = mark_shown();
            sim::request_stop();
        },
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_TRUE(sim::paused_showing("回線 …/line は他のプログラムが使用中です (プロセス 4242)"))
        << "the whole reason shows";
    EXPECT_TRUE(marked_at_start) << "no mark after the start";
    EXPECT_TRUE(sim::paused_showing("回線が無いため送信できません"));
    EXPECT_EQ(sim::sent(), "");
    EXPECT_EQ(typed_line.substr(0, 5), "hello") << "the text is kept in the input line";
    EXPECT_TRUE(kept) << "the mark goes on showing";
}

// A line that does not leave when Enter is pressed: the user is told and
// keeps the text. A host that takes nothing more leaves the line there (no
// mark); a shared line found gone by its first write (a descriptor open
// for reading only) is marked as no line.
TEST_F(NoLine, ALineThatDoesNotLeaveStaysInTheInputLine) {
    struct Case {
        const char* what;
        bool shared;
        void (*fault)();
        const char* box;
        bool marked;
    };
    const Case cases[] = {
        {"the host takes nothing", false, [] { sim::set_send_stuck(true); }, "相手が受信しないため送信できません", false},
        {"the shared line is gone", true, [] { sim::set_write_hangs_up(true); }, "回線が無いため送信できません", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh start for each case
        sim::set_shared_line(c.shared);
        bool marked = !c.marked;
        std::string typed_line;
        script({
            [&] {
                c.fault();
                sim::type("hello");
                sim::push_key(13);
            },
            [&] {
                typed_line = input_row();
                marked = mark_shown();
                sim::request_stop();
            },
        });
        EXPECT_EQ(run_program(), 0);
        EXPECT_TRUE(sim::paused_showing(c.box));
        EXPECT_EQ(sim::sent(), "");
        EXPECT_EQ(typed_line.substr(0, 5), "hello") << "the text is kept in the input line";
        EXPECT_EQ(marked, c.marked);
    }
}

// While the line is being connected: its mark, a line ended with Enter is
// kept with a notice, and Esc gives the attempt up (the reason, then the
// mark of no line) without clearing the text.
TEST_F(NoLine, WhileConnectingEnterKeepsTheTextAndEscGivesUp) {
    sim::set_connects_slowly(true);
    bool connecting_marked = false, kept = false, marked = false;
    std::string typed_line;
    script({
        [&] {
            connecting_marked = sim::text_at(23, 1, 6) == "接続中";
            sim::type("hello");
            sim::push_key(13);
        },
        [&] {
            kept = input_row().substr(0, 5) == "hello";
            sim::push_key(27);
        },
        [&] {
            typed_line = input_row();
            marked = mark_shown();
            sim::request_stop();
        },
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_TRUE(connecting_marked);
    EXPECT_TRUE(sim::paused_showing("接続中のため送信できません"));
    EXPECT_TRUE(kept);
    EXPECT_TRUE(sim::paused_showing("回線 sim を中止しました"));
    EXPECT_TRUE(marked) << "no mark once given up";
    EXPECT_EQ(typed_line.substr(0, 5), "hello") << "Esc cleared the text";
    EXPECT_EQ(sim::sent(), "");
}

TEST_F(NoLine, AHangUpWhileIdleShowsWithinASecondAndStays) {
    long long hung_at = -1, noticed_at = -1;
    bool marked_before = true, marked_after = false;
    sim::on_idle([&, step = 0]() mutable {
        switch (step++) {
        case 0:
            marked_before = mark_shown();
            hung_at = sim::now_ms();
            sim::hang_up();
            return true;
        case 1:
            noticed_at = sim::now_ms();
            marked_after = mark_shown();
            sim::request_stop();
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(run_program(), 0);
    EXPECT_FALSE(marked_before);
    EXPECT_TRUE(sim::paused_showing("回線が切断されました"));
    EXPECT_TRUE(marked_after);
    // The notice itself stands for a second.
    EXPECT_LE(noticed_at - hung_at, 2000) << "the hang-up was not noticed while idle";
}

TEST_F(NoLine, TheMarkGoesWhenALineIsOpenAgain) {
    sim::set_line_open_failure("ポートが使えません");
    open_line();
    EXPECT_TRUE(mark_shown()) << SCREEN_DUMP();
    sim::set_line_open_failure("");
    open_line();
    EXPECT_EQ(sim::text_at(23, 1, 6), "      ") << SCREEN_DUMP();
    EXPECT_TRUE(send_line("hi"));
    EXPECT_EQ(sim::sent(), "hi\r");
}

}  // namespace
