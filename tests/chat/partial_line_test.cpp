// An unfinished received line (a host's prompt) shown provisionally once
// the line is quiet, and replaced by the whole line when it completes.
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "platform/line/serial.h"
#include "platform/terminal/keyboard.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

// What a run leaves: the screen, the scroll-back store and the log.
struct Outcome {
    std::string screen, store, log;
};

// The host's bytes in steps; after a step with a pause the line is quiet
// long enough for the unfinished line to show, and then the action runs.
struct Step {
    std::string bytes;
    bool pause = false;
    std::function<void()> action = nullptr;
};

class PartialLineTest : public SimTest {
protected:
    void start(int layout) {
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.show_commands = 1;
        environment_record.log_mode = 2;
        environment_record.auto_window = 1;
        environment_record.receive_bell = 0;
        environment_record.time_options = 0;
        environment_record.backlog_lines = 40;
        environment_record.log_path.set("C:\\HARUMO\\");
        store_init();
        open_line();
        open_log(false);
        if (layout == 1) layout_single();
        else layout_split(layout);
    }
    std::string store() {
        return std::string((const char*)backscroll.store_base, (size_t)(backscroll.write_pos + 1) * RECORD_SIZE);
    }
    std::string log() {
        flush_log();
        return sim::read_file("C:\\HARUMO\\CB.C20");
    }
    static void take_all() {
        for (int i = 0; i < 1000 && sim::received_left() > 0; ++i) poll_received();
    }
    // Runs the steps, as the key wait does between keys when paused.
    Outcome run(int layout, const std::vector<Step>& steps, bool paused) {
        start(layout);
        for (const Step& s : steps) {
            sim::deliver(s.bytes);
            take_all();
            if (paused && s.pause) {
                const std::string before = sim::dump(), stored = store(), logged = log();
                EXPECT_GT(show_partial_line_when_quiet(), 0) << "not before the line is quiet";
                EXPECT_EQ(sim::dump(), before);
                sim::advance_ms(PARTIAL_QUIET_MS);
                EXPECT_EQ(show_partial_line_when_quiet(), -1);
                EXPECT_NE(sim::dump(), before) << "shown once quiet";
                EXPECT_TRUE(provisional_line_on_screen());
                EXPECT_EQ(store(), stored) << "only whole lines are stored";
                EXPECT_EQ(log(), logged) << "only whole lines are logged";
                const std::string shown = sim::dump();
                EXPECT_EQ(show_partial_line_when_quiet(), -1);
                EXPECT_EQ(sim::dump(), shown) << "drawn once";
            }
            if (s.action) s.action();
        }
        return {sim::dump(), store(), log()};
    }
};

// Whatever was shown of a line on the way, the end is as if each line had
// come whole: the screen, the store and the log.
TEST_F(PartialLineTest, WholeLineTakesThePlaceOfWhatWasShown) {
    struct Case {
        const char* name;
        std::vector<int> layouts;
        std::vector<Step> steps;
    };
    const std::string earlier = "[a:b:Taro]first\r\nplain text\r\n[a:b:Jiro]second\r\n";
    const std::string long_prompt(200, 'p');
    const Case cases[] = {
        {"prompt, then the echo", {1, 2, 3, 5, 7}, {{earlier + "login: ", true}, {"user\r\nPassword: ", true}, {"\r\n"}}},
        {"grows while shown", {1, 2, 7}, {{earlier + "log", true}, {"in: ", true}, {"taro\r\n"}}},
        {"over several rows", {1, 2, 3, 7}, {{earlier + long_prompt, true}, {"!\r\nnext\r\n"}}},
        {"a speaker's line in halves", {1, 2, 5}, {{earlier + "[a:b:Taro]hel", true}, {"lo\r\n"}}},
        {"a hidden command line", {1, 2}, {{earlier + "[a:b:Taro]x|", true, [] { environment_record.show_commands = 0; }},
                                           {"[y]\r\n"}}},
        {"lines filling the window", {2, 7}, {{earlier + earlier + earlier + earlier + "$ ", true}, {"ls\r\n$ ", true}, {"\r\n"}}},
        {"layout changed while shown", {1, 2}, {{earlier + "login: ", true, [] { layout_split(3); }}, {"user\r\n"}}},
        {"view opened while shown", {1}, {{earlier + "login: ", true, [] { view_open(); }}, {"user\r\n"}}},
        {"view shut while shown", {1}, {{earlier, false, [] { view_open(); }}, {"login: ", true, [] { layout_single(); }},
                                        {"user\r\n"}}},
    };
    for (const Case& c : cases) {
        for (int layout : c.layouts) {
            SCOPED_TRACE(std::string(c.name) + ", layout " + std::to_string(layout));
            const Outcome whole = run(layout, c.steps, false);
            const Outcome shown = run(layout, c.steps, true);
            EXPECT_EQ(shown.screen, whole.screen);
            EXPECT_EQ(shown.store, whole.store);
            EXPECT_EQ(shown.log, whole.log);
        }
    }
}

// Where it shows: the stream's next row, or the next row of the window of
// everyone else, even when it has a speaker.
TEST_F(PartialLineTest, ShownWhereTheWholeLineWillGo) {
    start(1);
    sim::deliver("[a:b:Taro]first\r\nlogin: ");
    take_all();
    show_partial_line_when_quiet();
    sim::advance_ms(PARTIAL_QUIET_MS);
    show_partial_line_when_quiet();
    EXPECT_EQ(trimmed_row(20), "[a:b:Taro]first");
    EXPECT_EQ(trimmed_row(21), "login:") << SCREEN_DUMP();

    start(2);
    sim::deliver("[a:b:Taro]first\r\nplain\r\n[a:b:Taro]hal");
    take_all();
    show_partial_line_when_quiet();
    sim::advance_ms(PARTIAL_QUIET_MS);
    show_partial_line_when_quiet();
    EXPECT_EQ(sim::text_at(2, 3, 7), "first");
    EXPECT_EQ(trimmed_row(13), "　plain");
    EXPECT_EQ(trimmed_row(14), "　[a:b:Taro]hal") << SCREEN_DUMP();
}

// The clock at the top right ticking meanwhile is not a redrawn stream:
// the line shows once and gives way once.
TEST_F(PartialLineTest, ClockTickingOverTheStreamLeavesItShown) {
    start(1);
    environment_record.time_options = 2;
    for (int i = 0; i < 21; ++i) sim::deliver(numbered("line", i) + "\r\n");
    sim::deliver("login: ");
    take_all();
    show_partial_line_when_quiet();
    sim::advance_ms(PARTIAL_QUIET_MS);
    show_partial_line_when_quiet();
    for (int s = 0; s < 3; ++s) {
        clock_tick();
        EXPECT_EQ(show_partial_line_when_quiet(), -1);
        sim::advance_ms(1000);
    }
    EXPECT_NE(sim::text_at(1, 73, 80), "        ") << "the clock shows";
    sim::deliver("taro\r\n");
    take_all();
    EXPECT_EQ(trimmed_row(20), "line20");
    EXPECT_EQ(trimmed_row(21), "login: taro") << SCREEN_DUMP();
}

// In the input line's key wait the prompt shows after the quiet time, not
// at the clock's next second, and the wait does not spin meanwhile.
TEST_F(PartialLineTest, KeyWaitShowsThePromptOnceQuiet) {
    start(1);
    sim::deliver_at(100, "Password: ");
    sim::push_key_at(100 + PARTIAL_QUIET_MS + 150, kbd::KEY_CR);
    edit_line(22, 7);
    EXPECT_EQ(trimmed_row(21), "Password:") << SCREEN_DUMP();
    EXPECT_EQ(u8(rx_line.view()), "Password: ");
}

// With the host's echo taken off the line, a prompt still completes with
// the echo of what was typed at it, as the host sends it.
TEST_F(PartialLineTest, PromptCompletesWithTheEchoOfTheAnswer) {
    start(1);
    environment_record.echo_mode = 0;
    sim::deliver("login: ");
    take_all();
    show_partial_line_when_quiet();
    sim::advance_ms(PARTIAL_QUIET_MS);
    show_partial_line_when_quiet();
    // The host answers as soon as the line has left, whether the program
    // waits for an echo or not.
    bool answered = false;
    const auto answer = [&answered] {
        answered = true;
        sim::deliver("taro\r\nPassword: ");
    };
    sim::on_idle([&] {
        if (answered || sim::sent() != "taro\r") return false;
        answer();
        return true;
    });
    send_line("taro");
    if (!answered) answer();
    sim::on_idle(nullptr);
    take_all();
    EXPECT_EQ(trimmed_row(21), "login: taro") << SCREEN_DUMP();
    EXPECT_EQ(u8(rx_line.view()), "Password: ");
}

}  // namespace

// A prompt the host marks as one (telnet's GA or EOR) is shown at once and
// holds no sending back; one unmarked, or marked on a line that hands over
// no marks (its byte is the host's own control character), or grown after
// its mark, waits for the quiet time as before.
TEST_F(PartialLineTest, AMarkedPromptIsShownAndAnsweredAtOnce) {
    const std::string M(1, (char)serial::PROMPT_MARK);
    struct Case {
        const char* what;
        bool marks;  // the line hands over marks (a telnet line)
        std::string bytes;
        bool prompt;  // a prompt at once
        std::string shown;
    };
    const Case cases[] = {
        {"marked", true, "> " + M, true, ">"},
        {"marked, double-byte", true, sj("日本> ") + M, true, "日本>"},
        {"marked in a run of lines", true, "[a:b:Taro]hi\r\nhp 10> " + M, true, "hp 10>"},
        {"not marked", true, "> ", false, ""},
        {"text after the mark", true, "> " + M + "x", false, ""},
        {"a mark after a whole line", true, "done\r\n" + M, false, "done"},
        {"a line that hands over no marks", false, "> " + M, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.echo_mode = 1;
        sim::set_marks_prompts(c.marks);
        open_line();
        layout_single();
        sim::deliver(c.bytes);
        for (int i = 0; i < 100 && sim::received_left() > 0; ++i) poll_received();
        EXPECT_EQ(half_line_is_prompt(), c.prompt);
        const int due = show_partial_line_when_quiet();
        if (c.prompt) {
            EXPECT_EQ(due, -1);
            EXPECT_EQ(trimmed_row(21), c.shown) << SCREEN_DUMP();
        } else if (line_half_in()) {
            EXPECT_GT(due, 0) << "the quiet time first";
        }
        const long long start = sim::now_ms();
        send_line("look");
        EXPECT_EQ(sim::sent(), "look\r");
        if (c.prompt) {
            EXPECT_EQ(sim::now_ms(), start) << "not held for the quiet time";
        } else if (line_half_in()) {
            EXPECT_GE(sim::now_ms() - start, PARTIAL_QUIET_MS);
        }
    }
}
