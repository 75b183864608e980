// The own line on a pty pair through the serial module: sending and
// receiving, hang-up, floods and backlogs, the line's code, and the wait
// on the line.
#include "platform/line/posix/line_fixture.h"

namespace {

using line_fixture::Line;
using line_fixture::Pty;

TEST_F(Line, OwnLineSendsAndReceives) {
    ASSERT_TRUE(open_own()) << error_utf8();
    EXPECT_FALSE(serial::hung_up());
    struct termios t {};
    ASSERT_EQ(tcgetattr(far.master, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B2400);
    EXPECT_EQ(t.c_cflag & CSIZE, (tcflag_t)CS8);
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));

    serial::module_send_line("/HELLO");
    EXPECT_EQ(far.received(), "/HELLO\r");

    EXPECT_FALSE(serial::module_char_waiting());
    far.send("ab");
    kbd::wait_input(1000, true);
    ASSERT_TRUE(serial::module_char_waiting());
    EXPECT_EQ(serial::module_get_byte(), 'a');
    EXPECT_EQ(serial::module_get_char(), 'b');
}

TEST_F(Line, LeadByteWaitsForItsTrailByte) {
    ASSERT_TRUE(open_own());
    far.send("\x82");
    long long t0 = dos::ticks_ms();
    kbd::wait_input(150, true);
    EXPECT_GE(dos::ticks_ms() - t0, 140) << "the wait goes on until the character is whole";
    EXPECT_FALSE(serial::module_char_waiting()) << "half a character is not a character";
    far.send("\xa0");
    kbd::wait_input(1000, true);
    ASSERT_TRUE(serial::module_char_waiting());
    EXPECT_EQ(serial::module_get_char(), 0x82A0);
}


TEST_F(Line, HangUpIsReportedOnceAndNothingSpins) {
    ASSERT_TRUE(open_own());
    far.send("x");
    kbd::wait_input(1000, true);
    far.close();  // the peer goes away
    EXPECT_TRUE(serial::module_char_waiting()) << "what came before the hang-up is still there";
    EXPECT_EQ(serial::module_get_byte(), 'x');
    EXPECT_FALSE(serial::module_char_waiting());
    EXPECT_TRUE(serial::hung_up());
    EXPECT_TRUE(serial::take_hangup_notice());
    EXPECT_FALSE(serial::take_hangup_notice());
    EXPECT_EQ(px::line_watch_fd(), -1);

    // waiting goes on as a wait, without turning into a loop on the dead line
    line_probe::expect_waiting_stays_a_wait();
    serial::module_send_line("lost");  // nothing happens

    // the device back again: closing and opening picks it up
    serial::module_close();
    ASSERT_TRUE(far.open());
    setenv("HARUMO_PORT0", far.slave.c_str(), 1);
    ASSERT_TRUE(open_own()) << error_utf8();
    EXPECT_FALSE(serial::hung_up());
    far.send("y");
    kbd::wait_input(1000, true);
    EXPECT_EQ(serial::module_get_byte(), 'y');
}

// While a flood comes in, the wait goes in short steps; once it stops, the
// wait is a wait again, and what comes later, a hang-up included, is seen
// as ever.
TEST_F(Line, AFloodThatStopsIsWaitedForAsBefore) {
    ASSERT_TRUE(open_own());
    const std::string flood(20000, 'a');
    std::thread writer([&] { far.send(flood); });
    size_t taken = 0;
    for (long long t0 = dos::ticks_ms(); taken < flood.size() && dos::ticks_ms() - t0 < 5000;) {
        if (!serial::module_char_waiting()) {
            kbd::wait_input(100, true);
            continue;
        }
        const size_t n = serial::module_buffered().size();
        serial::module_drop((int)n);
        taken += n;
    }
    writer.join();
    EXPECT_EQ(taken, flood.size());

    line_probe::expect_waiting_stays_a_wait();
    far.send("z");
    const long long t0 = dos::ticks_ms();
    kbd::wait_input(1000, true);
    EXPECT_LT(dos::ticks_ms() - t0, 500);
    EXPECT_EQ(serial::module_get_byte(), 'z');

    far.send(std::string(5000, 'b'));
    far.close();
    for (long long t1 = dos::ticks_ms(); !serial::hung_up() && dos::ticks_ms() - t1 < 2000;) {
        if (serial::module_char_waiting()) serial::module_drop((int)serial::module_buffered().size());
        else kbd::wait_input(100, true);
    }
    EXPECT_TRUE(serial::hung_up()) << "the hang-up after a flood is seen";
}

// A backlog many times the program's buffer, taken off at any pace: every
// byte comes, in order, and then the hang-up; and a line whose buffer is
// full closes at once.
TEST_F(Line, ABacklogComesWholeAndInOrderAtAnyPace) {
    struct Case {
        const char* what;
        size_t bytes;
        int first_wait_ms;  // before the program takes anything
        int pause_every;    // takes, between pauses of 1 ms (0: none)
        bool close_while_full;
    } cases[] = {
        {"taken as fast as it comes", 1 << 20, 0, 0, false},
        {"the buffer full before the first take", 300000, 100, 0, false},
        {"taken slowly", 200000, 0, 3, false},
        {"closed while the buffer is full", 300000, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(far.open());
        setenv("HARUMO_PORT0", far.slave.c_str(), 1);
        ASSERT_TRUE(open_own()) << error_utf8();
        std::string sent(c.bytes, '\0');
        for (size_t i = 0; i < sent.size(); ++i) sent[i] = (char)((i * 7 + i / 251) & 0xFF);
        if (c.close_while_full) {
            // As much as the line takes without waiting: the program's
            // buffer is then full, and its reading waits for room.
            fcntl(far.master, F_SETFL, fcntl(far.master, F_GETFL) | O_NONBLOCK);
            size_t put = 0;
            for (;;) {
                ssize_t w = ::write(far.master, sent.data() + put, sent.size() - put);
                if (w > 0) put += (size_t)w;
                struct pollfd pf {far.master, POLLOUT, 0};
                if (w <= 0 && poll(&pf, 1, 200) <= 0) break;
            }
            EXPECT_GT(put, (size_t)65536);
            const long long t0 = dos::ticks_ms();
            serial::module_close();
            EXPECT_LT(dos::ticks_ms() - t0, 1000);
            far.close();
            continue;
        }
        // The far end hangs up once all has come (a pty drops what its
        // reader has not read yet when the other side closes).
        std::atomic<size_t> taken{0};
        std::thread writer([&] {
            far.send(sent);
            for (long long t0 = dos::ticks_ms(); taken.load() + 1 < sent.size() && dos::ticks_ms() - t0 < 10000;)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            far.close();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(c.first_wait_ms));
        std::string got;
        size_t want = 1;
        int takes = 0;
        for (long long t0 = dos::ticks_ms(); !serial::hung_up() && dos::ticks_ms() - t0 < 10000;) {
            if (!serial::module_char_waiting()) {
                kbd::wait_input(100, true);
                continue;
            }
            const std::string_view held = serial::module_buffered();
            const size_t n = std::min(held.size(), want);
            got.append(held.data(), n);
            serial::module_drop((int)n);
            taken.store(got.size());
            want = want % 3000 + 1 + n % 7;
            if (c.pause_every && ++takes % c.pause_every == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A lead byte at the very end waits for its trail byte: it is taken
        // on its own.
        if (got.size() + 1 == sent.size()) got += (char)serial::module_get_byte();
        writer.join();
        EXPECT_TRUE(serial::hung_up());
        EXPECT_EQ(got.size(), sent.size());
        EXPECT_TRUE(got == sent) << "the bytes differ from the one at " << std::mismatch(got.begin(), got.end(), sent.begin()).first - got.begin();
        serial::module_close();
    }
}

// A line in another code: what comes is Shift-JIS to the program, also a
// character cut between two writes; what goes leaves in the code.
TEST_F(Line, OwnLineSpeaksItsCode) {
    struct Case {
        const char* code;
        std::string first, second;  // one text written in two parts
        std::string sjis;
        std::string sent_sjis, sent_wire;
    } cases[] = {
        {"utf-8", "a\xE6\x97", "\xA5\xEF\xBD\xB1\xF0\x9F\x98\x80\xFF\r\n", "a\x93\xFA\xB1\x81\xAC\x81\xAC\r\n",
         "\x93\xFA\x85\x40", "\xE6\x97\xA5?"},
        {"EUC-JP", "\xC6", "\xFC\x8E\xB1\x8F\xB0\xA1\x80\x1b[m", "\x93\xFA\xB1\x81\xAC\x81\xAC\x1b[m",
         "\x93\xFA\xB1", "\xC6\xFC\x8E\xB1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        setenv("HARUMO_CODE0", c.code, 1);
        ASSERT_TRUE(open_own()) << error_utf8();
        far.send(c.first);
        kbd::wait_input(200, true);
        serial::module_char_waiting();
        std::string got(serial::module_buffered());
        serial::module_drop((int)got.size());
        far.send(c.second);
        for (long long t0 = dos::ticks_ms(); got.size() < c.sjis.size() && dos::ticks_ms() - t0 < 3000;) {
            if (!serial::module_char_waiting()) {
                kbd::wait_input(100, true);
                continue;
            }
            const std::string_view held = serial::module_buffered();
            got.append(held);
            serial::module_drop((int)held.size());
        }
        EXPECT_EQ(got, c.sjis);
        serial::module_send_line(c.sent_sjis);
        EXPECT_EQ(far.received(), c.sent_wire + "\r");
        EXPECT_EQ(serial::module_code_name(0), c.code == std::string("utf-8") ? "utf-8" : "euc-jp");
        serial::module_close();
    }
    setenv("HARUMO_CODE0", "latin1", 1);
    EXPECT_FALSE(open_own());
    // The whole reason fits the box: the setting and the codes there are.
    EXPECT_EQ(error_utf8(), "HARUMO_CODE0=latin1 は文字コードではありません (sjis, utf-8, euc-jp)");
    EXPECT_LE(dos::io_error().size(), 72u);
    EXPECT_EQ(serial::module_code_name(0), "latin1");
    unsetenv("HARUMO_CODE0");
    EXPECT_EQ(serial::module_code_name(0), "sjis");
}

// A flood in UTF-8 through the reading thread: every character arrives
// converted and in order, whatever the program's pace and however the
// writes cut the characters, and one cut by the hang-up shows as "〓".
TEST_F(Line, ABacklogInAnotherCodeComesWholeAndConverted) {
    setenv("HARUMO_CODE0", "utf-8", 1);
    ASSERT_TRUE(open_own()) << error_utf8();
    const std::string piece = "日本語のテキスト ｶﾅ and ASCII 1234567\r\n";
    const std::string piece_sjis = cp932::from_utf8(piece);
    std::string wire, want;
    for (int i = 0; i < 8000; ++i) {
        wire += piece;
        want += piece_sjis;
    }
    wire += "\xE6\x97";  // cut by the end
    want += "\x81\xAC";
    std::atomic<size_t> taken{0};
    std::thread writer([&] {
        for (size_t at = 0; at < wire.size();) {
            const size_t n = std::min<size_t>(wire.size() - at, 1 + at % 4093);
            far.send(wire.substr(at, n));
            at += n;
        }
        for (long long t0 = dos::ticks_ms(); taken.load() + 2 < want.size() && dos::ticks_ms() - t0 < 10000;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        far.close();
    });
    std::string got;
    size_t want_now = 1;
    for (long long t0 = dos::ticks_ms(); !serial::hung_up() && dos::ticks_ms() - t0 < 15000;) {
        if (!serial::module_char_waiting()) {
            kbd::wait_input(100, true);
            continue;
        }
        const std::string_view held = serial::module_buffered();
        const size_t n = std::min(held.size(), want_now);
        got.append(held.data(), n);
        serial::module_drop((int)n);
        taken.store(got.size());
        want_now = want_now % 3000 + 1 + n % 7;
    }
    writer.join();
    EXPECT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want) << "they differ from byte " << std::mismatch(got.begin(), got.end(), want.begin()).first - got.begin();
    serial::module_close();
    unsetenv("HARUMO_CODE0");
}

// A program that ends with its own line still open (as an abort does)
// ends with its own status.
TEST_F(Line, EndingWithTheLineOpenEndsCleanly) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!open_own()) _exit(1);
        far.send("x");
        kbd::wait_input(200, true);
        std::exit(3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "status " << status;
}

}  // namespace

// A control byte goes alone, with no line end; a pty has no break to send,
// and says so rather than pretending.
TEST_F(Line, AControlByteGoesAloneAndAPtyHasNoBreak) {
    ASSERT_TRUE(open_own()) << error_utf8();
    ASSERT_TRUE(serial::module_send_byte(0x1B));
    ASSERT_TRUE(serial::module_send_byte(0x03));
    EXPECT_EQ(far.received(), "\x1b\x03");
    EXPECT_EQ(serial::module_send_break(), serial::Break::none);
    serial::module_close();
    EXPECT_FALSE(serial::module_send_byte(0x03));
    EXPECT_EQ(serial::module_send_break(), serial::Break::failed);
}
