// The line on a pty pair: the own line through the serial module, the
// shared line through the BIOS calls, hang-up, and the wait on the line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/posix/input.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_probe.h"
#include "platform/terminal/posix/mouse_input.h"
#include "platform/line/serial.h"

namespace {

// The far end of the line: the master side of a pty.
struct Pty {
    int master = -1;
    std::string slave;
    bool open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
        slave = ptsname(master);
        return true;
    }
    void close() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void send(const std::string& bytes) { ASSERT_EQ(::write(master, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    // What arrived within the time.
    std::string received(int ms = 500) { return line_probe::read_for(master, ms); }
    ~Pty() { close(); }
};


class Line : public ::testing::Test {
protected:
    Pty far;
    char lock_dir[64] = "/tmp/harumo-lock-XXXXXX";
    void SetUp() override {
        ASSERT_TRUE(far.open());
        ASSERT_NE(mkdtemp(lock_dir), nullptr);
        setenv("HARUMO_LOCK_DIR", lock_dir, 1);
        setenv("HARUMO_PORT0", far.slave.c_str(), 1);
        px::line_reset();
        // A wait on the line ends early for nothing left by other tests.
        px::input_reset();
        px::mouse_reset();
    }
    void TearDown() override {
        px::line_reset();
        unsetenv("HARUMO_PORT0");
        unsetenv("HARUMO_CODE0");
        unsetenv("HARUMO_LOCK_DIR");
        std::string cmd = std::string("rm -rf ") + lock_dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    bool open_own(int speed = 2400) {
        serial::module_select_port(0);
        serial::module_set_speed(speed);
        serial::module_set_line_end_cr();
        return serial::module_open();
    }
    std::string error_utf8() { return cp932::to_utf8(dos::io_error()); }
};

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

TEST_F(Line, ClosingPutsTheModesFoundBack) {
    int fd = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios before {};
    ASSERT_EQ(tcgetattr(fd, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    cfsetospeed(&before, B9600);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
    ASSERT_TRUE(open_own(1200));
    serial::module_close();
    struct termios after {};
    ASSERT_EQ(tcgetattr(fd, &after), 0);
    ::close(fd);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B9600);
}

// The lock file of a live process (the test's parent) for a lock name.
void write_live_lock(const std::string& path) {
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%10d\n", (int)getppid());
    fclose(f);
}

std::string lock_name_of(const std::string& dev) {
    std::string name = dev.substr(5);
    for (char& c : name)
        if (c == '/') c = '_';
    return "LCK.." + name;
}

TEST_F(Line, DeviceInUseIsRefused) {
    // another program holding a lock on the device
    int other = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    EXPECT_FALSE(open_own());
    EXPECT_NE(error_utf8().find("使用中"), std::string::npos) << error_utf8();
    EXPECT_NE(error_utf8().find(far.slave), std::string::npos);
    ::close(other);
    EXPECT_TRUE(open_own()) << error_utf8();
    serial::module_close();

    // a UUCP lock file of a live process, and then of one that is gone
    std::string lock = std::string(lock_dir) + "/" + lock_name_of(far.slave);
    write_live_lock(lock);
    EXPECT_FALSE(open_own());
    EXPECT_NE(error_utf8().find("使用中"), std::string::npos) << error_utf8();
    FILE* f = fopen(lock.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fprintf(f, "%10d\n", 999999999);
    fclose(f);
    EXPECT_TRUE(open_own()) << "a stale lock is taken over";
    EXPECT_EQ(access(lock.c_str(), F_OK), 0) << "the line holds its own lock while open";
    serial::module_close();
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "and removes it at close";
}

TEST_F(Line, LocksAreNamedAfterTheDeviceALinkLeadsTo) {
    Pty other;
    ASSERT_TRUE(other.open());
    const std::string dir = lock_dir, a = dir + "/a", b = dir + "/b";
    ASSERT_EQ(mkdir(a.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(b.c_str(), 0700), 0);
    ASSERT_EQ(symlink(far.slave.c_str(), (a + "/line").c_str()), 0);
    ASSERT_EQ(symlink(other.slave.c_str(), (b + "/line").c_str()), 0);

    setenv("HARUMO_PORT0", (a + "/line").c_str(), 1);
    ASSERT_TRUE(open_own()) << error_utf8();
    EXPECT_EQ(access((dir + "/" + lock_name_of(far.slave)).c_str(), F_OK), 0) << "the lock names the device";
    EXPECT_NE(access((dir + "/LCK..line").c_str(), F_OK), 0) << "not the link";
    serial::module_close();

    // Another program's link called "line", locked under that name, does
    // not take a different device away.
    write_live_lock(dir + "/LCK..line");
    setenv("HARUMO_PORT0", (b + "/line").c_str(), 1);
    EXPECT_TRUE(open_own()) << error_utf8();
    serial::module_close();

    // The device locked by another program under its own name is refused
    // through a link to it as well.
    write_live_lock(dir + "/" + lock_name_of(far.slave));
    setenv("HARUMO_PORT0", (a + "/line").c_str(), 1);
    EXPECT_FALSE(open_own());
    EXPECT_NE(error_utf8().find("使用中"), std::string::npos) << error_utf8();
    setenv("HARUMO_PORT0", far.slave.c_str(), 1);
    EXPECT_FALSE(open_own());
}

TEST_F(Line, ALongDevicePathIsShortenedSoThatTheReasonShowsWhole) {
    const std::string dir = std::string(lock_dir) + "/a-directory-with-a-rather-long-name-for-the-demo.XXXXXX";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(symlink(far.slave.c_str(), (dir + "/line").c_str()), 0);
    write_live_lock(std::string(lock_dir) + "/" + lock_name_of(far.slave));
    setenv("HARUMO_PORT0", (dir + "/line").c_str(), 1);
    EXPECT_FALSE(open_own());
    const std::string sjis(dos::io_error());
    EXPECT_LE(sjis.size(), 72u) << error_utf8();
    const std::string e = error_utf8();
    EXPECT_EQ(e.rfind("回線 …/", 0), 0u) << e;
    EXPECT_NE(e.find("/line は他のプログラムが使用中です (プロセス " + std::to_string(getppid()) + ")"), std::string::npos)
        << e;
}

TEST_F(Line, MissingDeviceNamesPathAndReason) {
    setenv("HARUMO_PORT0", "/dev/no-such-line", 1);
    EXPECT_FALSE(open_own());
    std::string e = error_utf8();
    EXPECT_NE(e.find("/dev/no-such-line"), std::string::npos) << e;
    EXPECT_NE(e.find("開けません"), std::string::npos) << e;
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

TEST_F(Line, SharedLineIsUsedAsFound) {
    int fd = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    cfsetospeed(&t, B4800);
    tcsetattr(fd, TCSANOW, &t);
    struct termios before {};
    tcgetattr(fd, &before);
    int flags_before = fcntl(fd, F_GETFL);
    std::string setting = "fd:" + std::to_string(fd);
    setenv("HARUMO_PORT0", setting.c_str(), 1);

    int waiting = -1;
    ASSERT_EQ(serial::bios_status(0, &waiting), 0);
    EXPECT_EQ(waiting, 0);
    far.send("hi");
    kbd::wait_input(1000, true);
    ASSERT_EQ(serial::bios_status(0, &waiting), 0);
    EXPECT_EQ(waiting, 2);
    uint8_t b = 0;
    EXPECT_EQ(serial::bios_read(0, &b), 0);
    EXPECT_EQ(b, 'h');
    EXPECT_EQ(serial::bios_read(0, &b), 0);
    EXPECT_EQ(b, 'i');
    EXPECT_NE(serial::bios_read(0, &b), 0) << "nothing there: a failing status, not a wait";
    EXPECT_EQ(serial::bios_write(0, 'Z'), 0);
    EXPECT_EQ(far.received(), "Z");
    serial::bios_release(0);

    struct termios after {};
    tcgetattr(fd, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B4800);
    EXPECT_EQ(fcntl(fd, F_GETFL), flags_before);
    EXPECT_GE(fcntl(fd, F_GETFD), 0) << "left open";
    ::close(fd);
}

// A shared line in another code: read and written through the BIOS calls
// a byte at a time, converted all the same.
TEST_F(Line, SharedLineSpeaksItsCode) {
    int fd = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios t {};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const std::string setting = "fd:" + std::to_string(fd);
    setenv("HARUMO_PORT0", setting.c_str(), 1);
    setenv("HARUMO_CODE0", "euc-jp", 1);

    int waiting = -1;
    ASSERT_EQ(serial::bios_status(0, &waiting), 0);
    std::string got;
    for (const char* part : {"\xC6", "\xFC\x8E\xB1\x80\r\n"}) {
        far.send(part);
        for (long long t0 = dos::ticks_ms(); dos::ticks_ms() - t0 < 300;) {
            kbd::wait_input(50, true);
            uint8_t b = 0;
            while (serial::bios_status(0, &waiting) == 0 && waiting > 0 && serial::bios_read(0, &b) == 0) got += (char)b;
        }
    }
    EXPECT_EQ(got, "\x93\xFA\xB1\x81\xAC\r\n");

    for (uint8_t b : std::string("\x93\xFA\x85\x40!\r")) EXPECT_EQ(serial::bios_write(0, b), 0);
    EXPECT_EQ(far.received(), "\xC6\xFC?!\r");
    EXPECT_EQ(std::string(serial::module_sent_as()), "\x93\xFA?!");
    EXPECT_EQ(serial::module_unheld_sent(), 1);
    EXPECT_EQ(serial::bios_write(0, 'x'), 0);
    EXPECT_EQ(serial::module_unheld_sent(), 0) << "the next line starts afresh";
    EXPECT_EQ(far.received(), "x");

    px::line_reset();
    setenv("HARUMO_CODE0", "jis", 1);
    EXPECT_NE(serial::bios_status(0, &waiting), 0) << "a code that is no code: no line";
    serial::module_select_port(0);
    EXPECT_FALSE(serial::module_open());
    EXPECT_NE(error_utf8().find("HARUMO_CODE0=jis"), std::string::npos) << error_utf8();
    ::close(fd);
}

TEST_F(Line, OnlyAnOpenInheritedDescriptorIsShared) {
    int waiting = 0;
    const char* settings[] = {"fd:987", "fd:", "fd:x", "/dev/ttyS0"};
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        setenv("HARUMO_PORT0", setting, 1);
        EXPECT_NE(serial::bios_status(0, &waiting), 0);
    }
    unsetenv("HARUMO_PORT3");
    EXPECT_NE(serial::bios_status(3, &waiting), 0) << "unset: /dev/ttyS3, an own line";
}

TEST_F(Line, SharedLineHangUp) {
    int fd = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    std::string setting = "fd:" + std::to_string(fd);
    setenv("HARUMO_PORT0", setting.c_str(), 1);
    int waiting = 0;
    ASSERT_EQ(serial::bios_status(0, &waiting), 0);
    far.close();
    kbd::wait_input(200, true);
    serial::bios_status(0, &waiting);
    EXPECT_EQ(waiting, 0);
    EXPECT_TRUE(serial::hung_up());
    EXPECT_TRUE(serial::take_hangup_notice());
    EXPECT_FALSE(serial::take_hangup_notice());
    long long t0 = dos::ticks_ms();
    kbd::wait_input(100, true);
    EXPECT_GE(dos::ticks_ms() - t0, 90) << "the dead descriptor is not polled";
    ::close(fd);
}

}  // namespace
