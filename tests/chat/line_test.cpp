#include "chat/line.h"

#include <vector>

#include "app/environment.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "platform/dos.h"
#include "platform/line/serial.h"
#include "screen/backscroll.h"
#include "support/sim_fixture.h"

namespace {

using namespace std::string_literals;

class LineTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        environment_record.active_delimiter.set("[::]");
        environment_record.echo_mode = 0;
        environment_record.show_commands = 1;
        environment_record.log_mode = 2;
        environment_record.auto_window = 1;
    }
    // A clean start on an own or a shared line.
    void open_clean_line(bool shared) {
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        sim::set_shared_line(shared);
        open_line();
    }
    // Takes everything the host has sent, one character per poll.
    void drain() {
        for (int i = 0; i < 10000 && sim::received_left() > 0; ++i) poll_line();
    }
};

// ---- opening and closing ----

TEST_F(LineTest, SharedPortIsUsedAsFoundAndLeftOpen) {
    sim::set_shared_line(true);
    environment_record.line_speed = 4800;
    open_line();
    EXPECT_TRUE(line.line_open);
    EXPECT_TRUE(line.line_shared);
    EXPECT_EQ(sim::line_speed(), 0) << "the parent's speed stays";
    EXPECT_FALSE(sim::line_is_open()) << "the serial module is not used";
    close_line();
    EXPECT_FALSE(line.line_open);
}

TEST_F(LineTest, OwnLineOpensAtTheRecordSpeedAndClosesAgain) {
    struct Case {
        int16_t speed;
        int expected;
    };
    const Case cases[] = {{0, 1200}, {300, 1200}, {2400, 2400}, {9600, 9600}, {19200, 9600}, {-1, 1200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        environment_record.line_speed = c.speed;
        open_line();
        EXPECT_TRUE(line.line_open);
        EXPECT_FALSE(line.line_shared);
        EXPECT_TRUE(sim::line_is_open());
        EXPECT_EQ(sim::line_speed(), c.expected);
        close_line();
        EXPECT_FALSE(line.line_open);
        EXPECT_FALSE(sim::line_is_open());
    }
}

TEST_F(LineTest, PortOutsideTheRangeStillOpensALine) {
    for (int16_t port : {5, -1, 300}) {
        environment_record.port = port;
        open_line();
        EXPECT_TRUE(line.line_open) << port;
        close_line();
    }
}

TEST_F(LineTest, OwnLineThatCannotOpenIsReportedAndSendsNothing) {
    sim::set_line_open_failure("ポートが使えません");
    open_line();
    EXPECT_FALSE(line.line_open);
    EXPECT_TRUE(sim::paused_showing("ポートが使えません")) << "the reason is shown in the message box";
    EXPECT_EQ(sim::bells(), 1);
    long long before = sim::now_ms();
    send_line("hello");
    EXPECT_EQ(sim::sent(), "");
    EXPECT_LT(sim::now_ms() - before, 1100) << "no echo is awaited from a line that is not there";
    EXPECT_FALSE(send_and_wait("hello")) << "a file being sent stops";
    close_line();
    EXPECT_FALSE(line.line_open);
}

TEST_F(LineTest, HangUpIsShownOnce) {
    open_line();
    sim::hang_up();
    poll_line();
    EXPECT_TRUE(sim::paused_showing("回線が切断されました"));
    const size_t shown = sim::screens_at_pauses().size();
    poll_line();
    poll_line();
    EXPECT_EQ(sim::screens_at_pauses().size(), shown) << "no second message box";
    EXPECT_FALSE(send_and_wait("hi")) << "no waiting for a host that is gone";
}

// ---- receiving ----

TEST_F(LineTest, PollTakesOneCharacterPerCall) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        open_clean_line(shared);
        sim::deliver(sj("日a"));
        poll_line();
        EXPECT_EQ(u8(rx_line.view()), "日");
        poll_line();
        EXPECT_EQ(u8(rx_line.view()), "日a");
        poll_line();
        EXPECT_EQ(u8(rx_line.view()), "日a");
    }
}

// A run of lines is taken at once, escapes and split characters as one by
// one; a key waiting ends the run after the line in hand.
TEST_F(LineTest, PollReceivedTakesWholeLinesUntilAKeyWaits) {
    for (bool shared : {false, true}) {
        SCOPED_TRACE(shared);
        open_clean_line(shared);
        sim::deliver(sj("[a:b:taro]one\r\n[a:b:jiro]t\x1b[1mwo\r\n[a:b:ken]日本"));
        poll_received();
        EXPECT_EQ(received.lines_done, 2u);
        EXPECT_EQ(u8(rx_line.view()), "[a:b:ken]日本");
        EXPECT_EQ(sim::received_left(), 0);

        // A lead byte the own line has not yet completed stays on the line
        // (a shared line waits for its trail).
        sim::deliver(shared ? sj("x\r\n日") : sj("x\r\n日").substr(0, 4));
        poll_received();
        EXPECT_EQ(received.lines_done, 3u);
        EXPECT_EQ(sim::received_left(), shared ? 0 : 1);

        sim::deliver((shared ? "" : sj("日").substr(1)) + "a\r\nb\r\nc\r\n");
        sim::push_key('k');
        poll_received();
        EXPECT_EQ(received.lines_done, 4u) << "the key comes before the next line";
        EXPECT_EQ(sim::received_left(), 6);
    }
}

TEST_F(LineTest, SharedGetByteWaitsForTheByte) {
    sim::set_shared_line(true);
    open_line();
    sim::deliver_at(3000, "x");
    EXPECT_EQ(get_byte(), 'x');
    EXPECT_GE(sim::now_ms(), 3000);
}

TEST_F(LineTest, GetByteTimedReturnsTheByteOrGivesUp) {
    struct Case {
        bool shared;
        int hour, minute, second;
        std::string early;  // already waiting
        long long at;       // delivered later, -1 none
        bool got;
        long long min_ms, max_ms;
    };
    const Case cases[] = {
        {false, 12, 0, 0, "", 1500, true, 1500, 1600},
        {true, 12, 0, 0, "", 1500, true, 1500, 1600},
        {false, 12, 0, 0, "", -1, false, 3000, 3100},
        {true, 23, 59, 58, "", -1, false, 3000, 3100},   // across midnight
        {false, 12, 0, 0, "\x88", -1, false, 3000, 3100},  // a lead byte alone is no character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour * 10000 + c.minute * 100 + c.second);
        reset_everything();
        sim::set_shared_line(c.shared);
        sim::set_time(c.hour, c.minute, c.second);
        open_line();
        sim::deliver(c.early);
        if (c.at >= 0) sim::deliver_at(c.at, "z");
        long long start = sim::now_ms();
        uint8_t b = 0;
        EXPECT_EQ(get_byte_timed(3, b), c.got);
        if (c.got) {
            EXPECT_EQ(b, 'z');
        }
        EXPECT_GE(sim::now_ms() - start, c.min_ms);
        EXPECT_LE(sim::now_ms() - start, c.max_ms);
    }
}

// A half line still growing is waited for (at most 5 s); one that has
// stopped growing (a prompt) only for a moment of quiet, which counts from
// the line's last byte, also one taken before the wait.
TEST_F(LineTest, WaitLineQuietEndsWhenTheHalfLineStopsGrowing) {
    struct Case {
        const char* name;
        std::string first;                                   // there at the start
        std::vector<std::pair<long long, std::string>> later;  // (ms, bytes)
        long long quiet_before;  // ms the line was quiet before the call
        long long min_ms, max_ms;
        std::string rx_after;
    };
    std::vector<std::pair<long long, std::string>> trickle, escapes;
    for (int t = 200; t <= 10000; t += 200) {
        trickle.push_back({t, "x"});
        escapes.push_back({t, "\x1b[0m"});
    }
    const Case cases[] = {
        {"completes in a pause", "[a:b:Ta", {{200, "ro]hi\r\n"}}, 0, 200, 250, ""},
        {"pauses between parts", "[a:b:Ta", {{250, "r"}, {500, "o]hi\r\n"}}, 0, 500, 550, ""},
        {"prompt", "Password: ", {}, 0, PARTIAL_QUIET_MS, PARTIAL_QUIET_MS + 100, "Password: "},
        {"prompt quiet already", "login: ", {}, 2000, 0, 0, "login: "},
        {"prompt answered late", "$ ", {{1000, "ls\r\n"}}, 0, PARTIAL_QUIET_MS, PARTIAL_QUIET_MS + 100, "$ "},
        {"growing for ever", "never ends", trickle, 0, 4000, 5100, ""},
        {"escapes for ever", "colours", escapes, 0, 4000, 5100, "colours"},
        {"no half line", "", {{100, "late\r\n"}}, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_clean_line(false);
        sim::deliver(c.first);
        drain();
        received_quiet_ms();  // the key wait looks all the time
        sim::advance_ms(c.quiet_before);
        const long long start = sim::now_ms();
        for (const auto& [ms, bytes] : c.later) sim::deliver_at(start + ms, bytes);
        wait_line_quiet();
        const long long took = sim::now_ms() - start;
        EXPECT_GE(took, c.min_ms);
        EXPECT_LE(took, c.max_ms);
        if (c.later == trickle) EXPECT_EQ(rx_line.view().substr(0, 10), "never ends");
        else EXPECT_EQ(rx_line.view(), c.rx_after);
    }
    EXPECT_EQ(trimmed_row(21), "") << "a line not yet there is not waited for";
}

// The host asks while its unfinished line is a prompt for a secret, or
// while the line's command has its terminal's echo off.
TEST_F(LineTest, HostAsksForASecret) {
    open_line();
    EXPECT_FALSE(host_asks_secret());
    sim::deliver("Password: ");
    drain();
    EXPECT_TRUE(host_asks_secret());
    sim::deliver("\r\n");
    drain();
    EXPECT_FALSE(host_asks_secret()) << "a whole line asks nothing";
    sim::set_secret_asked(true);
    EXPECT_TRUE(host_asks_secret());
    sim::set_secret_asked(false);
    EXPECT_FALSE(host_asks_secret());
}

// ---- sending ----

// A line leaves with the line's line end, own or shared; with the echo
// setting the host's echo of it (as a host or a terminal echoes that end)
// is taken off whole, and last_sent is the text alone either way.
TEST_F(LineTest, LinesLeaveWithTheLinesLineEnd) {
    using serial::LineEnd;
    struct Case {
        LineEnd end;
        std::string echo;  // the host's echo of the line end, "" with /ECHO_OFF
    };
    const Case cases[] = {
        {LineEnd::cr, ""},     {LineEnd::crlf, ""},     {LineEnd::lf, ""},
        {LineEnd::cr, "\r\n"}, {LineEnd::crlf, "\r\n"}, {LineEnd::lf, "\n"}, {LineEnd::lf, "\r\n"},
    };
    for (bool shared : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(shared ? "shared " : "own ") + std::string(serial::line_end_bytes(c.end)) + "/" +
                         c.echo);
            reset_everything();
            environment_record.active_delimiter.set("[::]");
            environment_record.echo_mode = c.echo.empty() ? 1 : 0;
            sim::set_shared_line(shared);
            sim::set_line_end(c.end);
            open_line();
            const std::string text = sj("こんにちは");
            if (!c.echo.empty()) sim::deliver_at(100, text + c.echo + "[a:b:Taro]next\r\n");
            send_line(text);
            EXPECT_EQ(sim::sent(), text + std::string(serial::line_end_bytes(c.end)));
            EXPECT_EQ(u8(line.last_sent.view()), "こんにちは");
            if (c.echo.empty()) continue;
            EXPECT_EQ(sim::received_left(), (int)std::string("[a:b:Taro]next\r\n").size()) << "the echo whole, no more";
            drain();
            EXPECT_EQ(trimmed_row(20), "") << SCREEN_DUMP();
            EXPECT_EQ(trimmed_row(21), "[a:b:Taro]next") << SCREEN_DUMP();
        }
}

TEST_F(LineTest, EchoOffReadsNothing) {
    environment_record.echo_mode = 1;
    open_line();
    sim::deliver_at(100, "hello\r\n");
    send_line("hello");
    EXPECT_EQ(sim::sent(), "hello\r");
    EXPECT_LT(sim::now_ms(), 100);
    EXPECT_EQ(sim::received_left(), 0);  // not yet due
    sim::advance_ms(200);
    EXPECT_EQ(sim::received_left(), 7);
}

TEST_F(LineTest, SendWaitsForAHalfReceivedLineFirst) {
    environment_record.echo_mode = 1;
    open_line();
    sim::deliver("[a:b:Taro]h");
    sim::deliver_at(200, "i\r\n");
    send_line("yes");
    EXPECT_GE(sim::now_ms(), 200);
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hi");
    EXPECT_EQ(sim::sent(), "yes\r");

    // A prompt that has stopped growing holds the line back only for the
    // moment that tells it from a line still coming.
    sim::sent().clear();
    sim::deliver("$ ");
    const long long start = sim::now_ms();
    send_line("ls");
    EXPECT_LE(sim::now_ms() - start, PARTIAL_QUIET_MS + 100);
    EXPECT_EQ(sim::sent(), "ls\r");
}

// The echo of a sent line under /ECHO_ON; the host's bytes arrive after the
// line has left.
TEST_F(LineTest, EchoIsTakenOffTheLine) {
    struct Case {
        const char* name;
        std::string sent;
        std::string host;
        std::string row20, row21;  // the stream's last rows afterwards
        std::string rx_after;      // the line half received afterwards
        int left;                  // bytes still waiting on the line
    };
    const Case cases[] = {
        {"matching echo", "hello", "hello\r\n", "", "", "", 0},
        {"empty line", "", "\r\n", "", "", "", 0},
        {"double-byte text", sj("日本"), sj("日本") + "\r\n", "", "", "", 0},
        {"interjected line shown first", "hello", "[a:b:Taro]hi\r\nhello\r\n", "", "[a:b:Taro]hi", "", 0},
        {"NUL does not count as a mismatch", "hello", "h[a:b:Taro]x\r\ne\0llo\r\n"s, "", "[a:b:Taro]x", "", 0},
        {"second interjection ends it", "hello", "[a:b:Taro]hi\r\n[a:b:Jiro]yo\r\nhello\r\n", "", "[a:b:Taro]hi", "[",
         (int)std::string("a:b:Jiro]yo\r\nhello\r\n").size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.echo_mode = 0;
        open_line();
        sim::deliver_at(100, c.host);
        send_line(c.sent);
        EXPECT_EQ(sim::sent(), c.sent + "\r");
        EXPECT_EQ(trimmed_row(20), c.row20) << SCREEN_DUMP();
        EXPECT_EQ(trimmed_row(21), c.row21) << SCREEN_DUMP();
        EXPECT_EQ(rx_line.view(), c.rx_after);
        EXPECT_EQ(sim::received_left(), c.left);
        EXPECT_EQ(line.last_sent.view(), c.sent);
    }
}

// A line in another code leaves converted; the host's echo of it, in the
// same code, is taken off the line, also where the code lacked a character.
TEST_F(LineTest, EchoInTheLinesCodeIsTakenOffTheLine) {
    struct Case {
        char_code::Code code;
        std::string sent;  // Shift-JIS
        std::string wire;  // what leaves, and comes back as the echo
        std::string as_sent;
    };
    const Case cases[] = {
        {char_code::Code::utf8, sj("日本ｱ"), "日本ｱ", sj("日本ｱ")},
        {char_code::Code::utf8, "a\x85\x40z", "a?z", "a?z"},
        {char_code::Code::euc_jp, sj("日本ｱ"), "\xC6\xFC\xCB\xDC\x8E\xB1", sj("日本ｱ")},
        {char_code::Code::euc_jp, "\x80" + sj("日"), "?\xC6\xFC", "?" + sj("日")},
        // an IBM kanji comes back under its NEC code: still the echo
        {char_code::Code::euc_jp, "\xFA\x5C", "\x8F\xD4\xE3", "\xED\x40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wire);
        reset_everything();
        environment_record.active_delimiter.set("[::]");
        environment_record.echo_mode = 0;
        sim::set_line_code(c.code);
        open_line();
        sim::deliver_coded(c.wire + "\r\n[a:b:Taro]ok\r\n", 100);
        send_line(c.sent);
        EXPECT_EQ(sim::sent(), c.wire + "\r");
        EXPECT_EQ(line.last_sent.view(), c.as_sent);
        const bool lacked = c.as_sent.find('?') != std::string::npos;
        EXPECT_EQ(sim::paused_showing(std::string("文字コード ") + char_code::code_name(c.code) + " に無い文字を ? で送りました"),
                  lacked)
            << "a notice when the code lacked a character, and only then";
        drain();
        EXPECT_EQ(trimmed_row(20), "") << SCREEN_DUMP();
        EXPECT_EQ(trimmed_row(21), "[a:b:Taro]ok") << SCREEN_DUMP();
    }
}

TEST_F(LineTest, RestOfTheEchoAfterASecondInterjectionArrivesAsText) {
    open_line();
    sim::deliver_at(100, "[a:b:Taro]hi\r\n[a:b:Jiro]yo\r\nhello\r\n");
    send_line("hello");
    drain();
    EXPECT_EQ(trimmed_row(19), "[a:b:Taro]hi");
    EXPECT_EQ(trimmed_row(20), "[a:b:Jiro]yo");
    EXPECT_EQ(trimmed_row(21), "hello");
}

TEST_F(LineTest, EchoWaitShortensAfterATimeOutAndRecovers) {
    open_line();
    ASSERT_EQ(line.echo_wait, 5);
    long long start = sim::now_ms();
    send_line("one");  // no echo comes
    EXPECT_EQ(line.echo_wait, 2);
    EXPECT_GE(sim::now_ms() - start, 4000);
    EXPECT_LE(sim::now_ms() - start, 5100);

    start = sim::now_ms();
    send_line("two");
    EXPECT_EQ(line.echo_wait, 2);
    EXPECT_GE(sim::now_ms() - start, 1000);
    EXPECT_LE(sim::now_ms() - start, 2100);

    sim::deliver_at(sim::now_ms() + 100, "three\r\n");
    send_line("three");
    EXPECT_EQ(line.echo_wait, 5);
    EXPECT_EQ(sim::received_left(), 0);

    // An echo that stops half way: the wait that runs out shortens again.
    sim::deliver_at(sim::now_ms() + 100, "fo");
    send_line("four");
    EXPECT_EQ(line.echo_wait, 2);
}

// ---- the offline test mode ----

TEST_F(LineTest, OfflineLineIsShownAsReceivedUnderTheSampleSpeaker) {
    struct Case {
        const char* pattern;
        const char* row;
    };
    const Case cases[] = {
        {"[::]", "[::handle]やあ"},
        {"(,)", "(,handle)やあ"},
        {"～<>", "～<handle>やあ"},
        {"無>", " handle>やあ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        reset_everything();
        offline_test = true;
        environment_record.active_delimiter.set(sj(c.pattern));
        open_line();
        send_line(sj("やあ"));
        EXPECT_EQ(sim::sent(), "");
        EXPECT_EQ(trimmed_row(21), c.row) << SCREEN_DUMP();
        EXPECT_EQ(my_handle.view(), "handle              ") << "the line counts as the user's own";
        EXPECT_TRUE(rx_line.empty());
    }
}

TEST_F(LineTest, OfflineEmptyLineShowsNothing) {
    offline_test = true;
    open_line();
    send_line("");
    EXPECT_EQ(trimmed_row(21), "");
    EXPECT_EQ(sim::sent(), "");
}

TEST_F(LineTest, OfflineLineKeepsAHalfReceivedLine) {
    offline_test = true;
    open_line();
    sim::deliver("[a:b:Ta");
    drain();
    send_line("mine");
    EXPECT_EQ(trimmed_row(21), "[::handle]mine");
    sim::deliver("ro]hi\r\n");
    drain();
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]hi") << SCREEN_DUMP();
}

// A secret goes to the line and nowhere else: not kept as the line sent
// last, no echo waited for (the host's next bytes are text), nothing shown
// in the offline test.
TEST_F(LineTest, SecretGoesToTheLineAlone) {
    environment_record.echo_mode = 1;
    open_line();
    send_line("taro");
    environment_record.echo_mode = 0;
    sim::deliver("Password:\r\n");
    drain();
    const long long start = sim::now_ms();
    EXPECT_TRUE(send_line("hunter2", true));
    EXPECT_LT(sim::now_ms() - start, 1000) << "no echo awaited";
    EXPECT_EQ(sim::sent(), "taro\rhunter2\r");
    EXPECT_TRUE(line.last_sent.empty());
    sim::deliver("Welcome\r\n");
    drain();
    EXPECT_EQ(trimmed_row(20), "Password:");
    EXPECT_EQ(trimmed_row(21), "Welcome");

    reset_everything();
    offline_test = true;
    send_line("hunter2", true);
    EXPECT_EQ(sim::dump().find("hunter2"), std::string::npos) << SCREEN_DUMP();
    EXPECT_TRUE(line.last_sent.empty());
}

// A secret typed at the host's prompt for it, and the host's echo of it on
// the prompt's line: the echo is taken off as it comes, however it is cut
// into reads, and reaches neither the screen, the scroll-back nor the log.
// Only the echo on the prompt's own line is taken, and only while it
// matches.
TEST_F(LineTest, SecretEchoedAtItsPromptIsTakenOff) {
    struct Case {
        const char* name;
        std::string prompt, secret;
        std::vector<std::string> host;  // reads, once the secret has left
        std::string row20, row21;       // UTF-8
        bool hidden;                    // the secret is nowhere to be seen
    };
    const std::string hi = sj("秘"), mitsu = sj("密");
    const Case cases[] = {
        {"echoed whole", sj("パスワード： "), sj("ab秘密"), {sj("ab秘密") + "\r\nok\r\n"}, "パスワード：", "ok", true},
        {"echo in parts", sj("パスワード： "), sj("ab秘密"),
         {"a", "b" + hi.substr(0, 1), hi.substr(1) + mitsu, "\r\nok\r\n"}, "パスワード：", "ok", true},
        // the line end ends the taking: the next line is the host's own
        {"no echo", "Password: ", "Login", {"\r\nLogin incorrect\r\n"}, "Password:", "Login incorrect", false},
        {"other text in the echo", "Password: ", "abc", {"abX", "\r\n"}, "", "Password: X", true},
        {"echo in the colours", "Password: ", "ab", {"\x1b[1ma\x1b[0mb\r\n"}, "", "Password:", true},
        {"prompt not for a secret", "$ ", "ab", {"ab\r\n"}, "", "$ ab", false},
        {"prompt already whole", "Password:\r\n", "ab", {"ab\r\n"}, "Password:", "ab", false},
    };
    for (const Case& c : cases) {
        for (bool runs : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (runs ? " (runs)" : ""));
            open_clean_line(false);
            environment_record.log_mode = 2;
            environment_record.time_options = 0;
            environment_record.backlog_lines = 25;
            environment_record.log_path.set("C:\\HARUMO\\");
            store_init();
            open_log(false);
            ASSERT_TRUE(log_state.log_open);
            sim::deliver(c.prompt);
            drain();
            sim::advance_ms(PARTIAL_QUIET_MS);
            EXPECT_TRUE(send_line(c.secret, true));
            for (const std::string& read : c.host) {
                sim::deliver(read);
                if (runs) poll_received();
                else drain();
            }
            EXPECT_EQ(trimmed_row(20), c.row20) << SCREEN_DUMP();
            EXPECT_EQ(trimmed_row(21), c.row21);
            close_log();
            const std::string log = sim::read_file("C:\\HARUMO\\CB.C20");
            const std::string store((const char*)backscroll.store_base, (size_t)backscroll.write_pos * RECORD_SIZE);
            const std::string shown = sim::dump();
            EXPECT_EQ(log.find(c.secret) == std::string::npos, c.hidden) << log;
            EXPECT_EQ(store.find(c.secret) == std::string::npos, c.hidden);
            EXPECT_EQ(shown.find(u8(c.secret)) == std::string::npos, c.hidden);
            EXPECT_TRUE(received.secret_echo.empty()) << "nothing of it kept";
            store_free();
        }
    }
}

// ---- sending a line and waiting for the host's answer ----

TEST_F(LineTest, SendAndWaitPacesOnTheHostsNextLine) {
    environment_record.echo_mode = 1;
    open_line();
    sim::deliver_at(1000, "[a:b:Taro]ok");
    sim::deliver_at(1200, "\r\n");
    EXPECT_TRUE(send_and_wait("line"));
    EXPECT_GE(sim::now_ms(), 1200);
    EXPECT_EQ(trimmed_row(21), "[a:b:Taro]ok");

    // An answer without a line end (a prompt) paces the same, once quiet.
    sim::deliver_at(2000, "next? ");
    EXPECT_TRUE(send_and_wait("line"));
    EXPECT_GE(sim::now_ms(), 2000 + PARTIAL_QUIET_MS);
    EXPECT_LE(sim::now_ms(), 2000 + PARTIAL_QUIET_MS + 100);
    EXPECT_EQ(rx_line.view(), "next? ");
}

TEST_F(LineTest, SendAndWaitStopsOnEscape) {
    struct Case {
        const char* name;
        bool offline;
        std::string text;
        long long key_at;
        uint16_t key;
        bool result;
    };
    const Case cases[] = {
        {"escape while waiting", false, "line", 500, 27, false},
        {"other key while waiting", false, "line", 500, 'a', true},
        {"offline, escape waiting", true, "line", 0, 27, false},
        {"offline, no key", true, "line", -1, 0, true},
        {"empty text, escape waiting", false, "", 0, 27, false},
        {"empty text, other key", false, "", 0, 'a', true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        environment_record.echo_mode = 1;
        offline_test = c.offline;
        open_line();
        if (c.key_at >= 0) sim::push_key_at(c.key_at, c.key);
        if (c.key == 'a') sim::deliver_at(1000, "x\r\n");
        EXPECT_EQ(send_and_wait(c.text), c.result);
    }
}

}  // namespace
