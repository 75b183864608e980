// The local echo of lines sent, where the host does not echo: each shows
// once as the user's own line, whether the host sends it back as a remark
// or not, and a secret never shows.
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

// What happens in turn: the user sends a line (a secret, marked so), the
// host sends bytes, or time passes with the key wait looking at the line.
struct Step {
    enum Kind { SEND, SECRET, HOST, IDLE } kind;
    std::string text;
    int ms = 0;
};
Step send(std::string t) { return {Step::SEND, std::move(t)}; }
Step secret(std::string t) { return {Step::SECRET, std::move(t)}; }
Step host(std::string t) { return {Step::HOST, std::move(t)}; }
Step idle(int ms) { return {Step::IDLE, "", ms}; }

class LocalEchoTest : public SimTest {
protected:
    void start(bool local_echo) {
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.echo_mode = 1;
        environment_record.show_commands = 1;
        environment_record.log_mode = 1;
        environment_record.receive_bell = 0;
        environment_record.auto_window = 1;
        environment_record.time_options = 0;
        environment_record.backlog_lines = 40;
        environment_record.log_path.set("C:\\HARUMO\\");
        store_init();
        sim::set_local_echo(local_echo);
        open_line();
        open_log(false);
        ASSERT_TRUE(log_state.log_open);
    }
    void TearDown() override { store_free(); }
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            switch (s.kind) {
            case Step::SEND: ASSERT_TRUE(send_line(s.text)); break;
            case Step::SECRET: ASSERT_TRUE(send_line(s.text, true)); break;
            case Step::HOST:
                sim::deliver(s.text);
                for (int i = 0; i < 1000 && sim::received_left() > 0; ++i) poll_received();
                break;
            case Step::IDLE:
                show_partial_line_when_quiet();
                sim::advance_ms(s.ms);
                show_partial_line_when_quiet();
                break;
            }
        }
    }
    // The stream's rows from the first that is not blank down to row 21.
    static std::string rows() {
        std::string out;
        for (int r = 1; r <= 21; ++r)
            if (!trimmed_row(r).empty() || !out.empty()) out += trimmed_row(r) + "\n";
        return out;
    }
    std::string log() {
        close_log();
        return sim::read_file("C:\\HARUMO\\CB.C20");
    }
};

TEST_F(LocalEchoTest, EachLineSentShowsOnce) {
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::string shown;   // the stream's rows
        std::string logged;
    };
    const Case cases[] = {
        {"the host's return takes the echo's place",
         {send("hello"), host("[a:b:Me]hello\r\n")},
         "[a:b:Me]hello\n",
         "[a:b:Me]hello\r\n"},
        {"an answer comes after the line it answers",
         {send("WHO"), host("Nobody here.\r\n")},
         "WHO\nNobody here.\n",
         "WHO\r\nNobody here.\r\n"},
        {"a host that says nothing",
         {send("hello"), idle(OWN_ECHO_WAIT_MS)},
         "hello\n",
         "hello\r\n"},
        {"another's remark first, then the return",
         {send("hello"), host("[a:b:Taro]hi\r\n[a:b:Me]hello\r\n")},
         "hello\n[a:b:Taro]hi\n",
         "hello\r\n[a:b:Taro]hi\r\n"},
        {"the return after the echo has shown",
         {send("hello"), idle(OWN_ECHO_WAIT_MS), host("[a:b:Me]hello\r\n")},
         "hello\n",
         "hello\r\n"},
        {"only the first return is taken for the echo",
         {send("hi"), host("[a:b:Me]hi\r\n[a:b:Taro]hi\r\n")},
         "[a:b:Me]hi\n[a:b:Taro]hi\n",
         "[a:b:Me]hi\r\n[a:b:Taro]hi\r\n"},
        {"the next line sent lets the last one show",
         {send("one"), send("two"), host("[a:b:Me]two\r\n")},
         "one\n[a:b:Me]two\n",
         "one\r\n[a:b:Me]two\r\n"},
        {"an unfinished line shown lets the echo show first",
         {send("look"), host("You see"), idle(PARTIAL_QUIET_MS)},
         "look\nYou see\n",
         "look\r\n"},
        {"the answer to a prompt goes after it",
         {host("Name: "), send("Bob"), host("\r\nWelcome\r\n")},
         "Name: Bob\nWelcome\n",
         "Name: Bob\r\nWelcome\r\n"},
        {"an empty line shows nothing",
         {send(""), idle(OWN_ECHO_WAIT_MS)},
         "",
         ""},
        {"a secret never shows",
         {host("Password: "), secret("hunter2"), idle(OWN_ECHO_WAIT_MS), host("\r\nOK\r\n")},
         "Password:\nOK\n",
         "Password: \r\nOK\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(true);
        run(c.steps);
        EXPECT_EQ(rows(), c.shown) << SCREEN_DUMP();
        EXPECT_EQ(log(), c.logged);
        store_free();
    }
}

// Without local echo (the host echoes, or the setting is off) nothing of a
// line sent shows but what the host sends.
TEST_F(LocalEchoTest, OffShowsOnlyWhatTheHostSends) {
    start(false);
    run({send("hello"), idle(OWN_ECHO_WAIT_MS), send("WHO"), host("Nobody here.\r\n"), idle(OWN_ECHO_WAIT_MS)});
    EXPECT_EQ(rows(), "Nobody here.\n") << SCREEN_DUMP();
    EXPECT_EQ(log(), "Nobody here.\r\n");
}

// The echo is the user's own line: in the colour the user's own remark has
// (here green: the user's handle is a highlighted one), and it goes to the
// scroll-back store as the stream shows it.
TEST_F(LocalEchoTest, EchoHasTheOwnRemarksAttribute) {
    start(true);
    run({send("first"), host("[a:b:Me]first\r\n")});
    ASSERT_EQ(my_handle.view(), "Me                  ");
    ASSERT_TRUE(store_highlight(my_handle));
    run({send("hello"), idle(OWN_ECHO_WAIT_MS)});
    EXPECT_EQ(trimmed_row(21), "hello") << SCREEN_DUMP();
    EXPECT_EQ(sim::attr_at(21, 1), ATTR_GREEN);
    ASSERT_GT(backscroll.write_pos, 0);
    const uint8_t* last = backscroll.store_base + (backscroll.write_pos - 1) * RECORD_SIZE;
    EXPECT_EQ(std::string((const char*)last + 2, 5), "hello");
}

}  // namespace
