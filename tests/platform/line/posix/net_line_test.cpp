// Lines that are not a device: the HOST:PORT forms, connecting (refused,
// timed out, given up, IPv6), and a command on a pty, through the serial
// module as the program uses them.
#include <gtest/gtest.h>

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/keyboard.h"
#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_probe.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/line_state.h"
#include "platform/line/posix/net_line.h"
#include "platform/line/serial.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::string_literals;

long long ms_since(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

struct HostPort {
    const char* text;
    const char* host;  // nullptr: not a HOST:PORT, why says what is wrong
    const char* port;
    const char* why;
};

TEST(NetLine, HostAndPortForms) {
    const HostPort cases[] = {
        {"127.0.0.1:2323", "127.0.0.1", "2323", ""},
        {"bbs.example:00023", "bbs.example", "23", ""},
        {"host:65535", "host", "65535", ""},
        {"[::1]:2323", "::1", "2323", ""},
        {"[fe80::1%lo]:23", "fe80::1%lo", "23", ""},
        {"bbs.example:telnet", nullptr, nullptr, "のポート番号が数字ではありません"},
        {"host:23x", nullptr, nullptr, "のポート番号が数字ではありません"},
        {"host:-1", nullptr, nullptr, "のポート番号が数字ではありません"},
        {"host:0", nullptr, nullptr, "のポート番号が範囲外です (1～65535)"},
        {"host:65536", nullptr, nullptr, "のポート番号が範囲外です (1～65535)"},
        {"127.0.0.1:87546", nullptr, nullptr, "のポート番号が範囲外です (1～65535)"},
        {"host:99999999999999999999", nullptr, nullptr, "のポート番号が範囲外です (1～65535)"},
        {"::1:2323", nullptr, nullptr, "の形が違います (IPv6アドレスは [アドレス]:ポート)"},
        {"[::1]2323", nullptr, nullptr, "の形が違います ([IPv6アドレス]:ポート)"},
        {"[]:23", nullptr, nullptr, "の形が違います ([IPv6アドレス]:ポート)"},
        {"[::1]:", nullptr, nullptr, "にポート番号がありません (ホスト:ポート)"},
        {"[::1]", nullptr, nullptr, "にポート番号がありません ([IPv6アドレス]:ポート)"},
        {"host", nullptr, nullptr, "にポート番号がありません (ホスト:ポート)"},
        {"host:", nullptr, nullptr, "にポート番号がありません (ホスト:ポート)"},
        {":23", nullptr, nullptr, "にホスト名がありません (ホスト:ポート)"},
        {"", nullptr, nullptr, "にホスト名とポート番号がありません (ホスト:ポート)"},
    };
    for (const HostPort& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host, port, why;
        bool ok = px::split_host_port(c.text, host, port, why);
        ASSERT_EQ(ok, c.host != nullptr) << why;
        if (!ok) {
            EXPECT_EQ(why, c.why);
            continue;
        }
        EXPECT_EQ(host, c.host);
        EXPECT_EQ(port, c.port);
    }
}

// A listening socket on the loopback address; with full set, its backlog
// is filled so that a further connection is never answered.
struct Listener {
    int fd = -1;
    int port = 0;
    std::vector<int> fillers;
    bool open(int family, bool full = false) {
        fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage ss{};
        socklen_t len;
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&ss);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            len = sizeof *a;
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&ss);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            len = sizeof *a;
        }
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&ss), len) != 0 || listen(fd, 0) != 0) return false;
        getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        for (int i = 0; full && i < 4; ++i) {
            int c = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&ss), len);
            fillers.push_back(c);
        }
        if (full) usleep(100000);
        return true;
    }
    void close() {
        for (int c : fillers) ::close(c);
        fillers.clear();
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~Listener() { close(); }
};

struct Ticks {
    std::vector<int> seconds;
    int give_up_at = -1;
};
bool note_tick(int seconds, void* context) {
    auto* t = static_cast<Ticks*>(context);
    t->seconds.push_back(seconds);
    return seconds != t->give_up_at;
}

TEST(NetLine, ConnectsOverIPv4AndIPv6) {
    for (int family : {AF_INET, AF_INET6}) {
        Listener l;
        ASSERT_TRUE(l.open(family));
        std::string why;
        int err = 0;
        Ticks ticks;
        int fd = px::net_connect(family == AF_INET6 ? "::1" : "localhost", std::to_string(l.port), 10000, note_tick,
                                 &ticks, why, err);
        ASSERT_GE(fd, 0) << why << " " << err;
        EXPECT_EQ(ticks.seconds, std::vector<int>{0});
        ::close(fd);
    }
}

TEST(NetLine, ARefusalATimeOutAndGivingUpEachSayWhy) {
    Listener closed;
    ASSERT_TRUE(closed.open(AF_INET));
    const std::string refused_port = std::to_string(closed.port);
    closed.close();
    Listener full;
    ASSERT_TRUE(full.open(AF_INET, true));
    const std::string full_port = std::to_string(full.port);

    struct Case {
        const char* what;
        std::string port;
        int give_up_at;
        const char* why;
        long long at_least_ms, at_most_ms;
    } cases[] = {
        {"refused", refused_port, -1, "接続を拒否されました", 0, 1000},
        {"no answer", full_port, -1, "時間切れです (1秒)", 900, 3000},
        {"given up", full_port, 0, "中止しました", 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        int err = 0;
        Ticks ticks;
        ticks.give_up_at = c.give_up_at;
        Clock::time_point t0 = Clock::now();
        EXPECT_EQ(px::net_connect("127.0.0.1", c.port, 1000, note_tick, &ticks, why, err), -1);
        EXPECT_EQ(why, c.why);
        EXPECT_GE(ms_since(t0), c.at_least_ms);
        EXPECT_LE(ms_since(t0), c.at_most_ms);
    }
}

class OtherLine : public ::testing::Test {
protected:
    void SetUp() override { px::line_reset(); }
    void TearDown() override {
        px::line_reset();
        unsetenv("HARUMO_PORT0");
        unsetenv("HARUMO_CODE0");
        unsetenv("HARUMO_EOL0");
    }
    // Opens the line without waiting for a connection.
    bool begin(const std::string& setting) {
        setenv("HARUMO_PORT0", setting.c_str(), 1);
        serial::module_select_port(0);
        serial::module_set_speed(1200);
        serial::module_set_line_end_cr();
        return serial::module_open();
    }
    // Opens the line and waits, as the program's waits do, until it is
    // connected; false with the reason when it could not be.
    bool open(const std::string& setting) {
        if (!begin(setting)) return false;
        const long long t0 = dos::ticks_ms();
        while (serial::connecting() && dos::ticks_ms() - t0 < 15000) kbd::wait_input(100, true);
        return !serial::take_open_failure();
    }
    std::string error_utf8() { return cp932::to_utf8(dos::io_error()); }
    // Every byte received until the line hangs up (at most 5 s).
    std::string until_hang_up() {
        std::string got;
        long long t0 = dos::ticks_ms();
        while (!serial::hung_up() && dos::ticks_ms() - t0 < 5000) {
            kbd::wait_input(100, true);
            while (serial::module_char_waiting()) got += (char)serial::module_get_byte();
        }
        return got;
    }
};

// A command that ends is a hang-up, what it wrote before still read; the
// line is 8-bit clean both ways.
TEST_F(OtherLine, ACommandThatEndsIsAHangUp) {
    setenv("HARUMO_CODE0", "sjis", 1);  // the bytes as they are, whatever the locale
    ASSERT_TRUE(open("exec:read -r l; printf '%s|\\202\\240\\377|' \"$l\"; sleep 0.2")) << error_utf8();
    serial::module_send_line("\x82\xa0x");
    EXPECT_EQ(until_hang_up(), "\x82\xa0x\r\n\x82\xa0x|\x82\xa0\xff|") << "the terminal's echo first";
    EXPECT_TRUE(serial::hung_up());
    EXPECT_TRUE(serial::take_hangup_notice());
    EXPECT_EQ(px::line_watch_fd(), -1);
}

// A command that has ended while something it started holds the pty is a
// hang-up too; closing the line ends that as well.
TEST_F(OtherLine, TheCommandsEndCountsEvenWhileItsPtyIsHeld) {
    ASSERT_TRUE(open("exec:sleep 30 & echo started")) << error_utf8();
    EXPECT_EQ(until_hang_up(), "started\r\n");
    EXPECT_TRUE(serial::hung_up());
    serial::module_close();
}

// Over telnet: the program's requests first, the host's commands out of the
// text and answered, FFh doubled when sent; the host closing is a hang-up
// after which waiting stays a wait.
TEST_F(OtherLine, TelnetToAHostThatClosesIsAHangUpAndNothingSpins) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
    int host = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(host, 0);
    EXPECT_EQ(line_probe::read_for(host, 1000), "\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03"s);
    const std::string from_host = "\xff\xfd\x00\xff\xfb\x00\xff\xfb\x01hi\xff\xff!"s;
    ASSERT_EQ(::write(host, from_host.data(), from_host.size()), (ssize_t)from_host.size());
    std::string got;
    for (int i = 0; i < 20 && got.size() < 4; ++i) {
        kbd::wait_input(100, true);
        while (serial::module_char_waiting()) got += (char)serial::module_get_byte();
    }
    EXPECT_EQ(got, "hi\xff!");
    EXPECT_EQ(line_probe::read_for(host, 1000), "\xff\xfe\x01") << "the host's echo is refused";
    serial::module_send_line("a\xff");
    EXPECT_EQ(line_probe::read_for(host, 1000), "a\xff\xff\r\n") << "a network line's CR LF, in binary mode too";

    ::close(host);
    EXPECT_EQ(until_hang_up(), "");
    EXPECT_TRUE(serial::hung_up());
    EXPECT_EQ(px::line_watch_fd(), -1);
    line_probe::expect_waiting_stays_a_wait();
}

// A telnet host that asks for option changes without end and never reads
// the answers: looking at the line never waits for it, the answers that do
// not fit are let go, and a line that cannot leave is refused whole after
// a few seconds. Once the host reads again, lines go as before.
TEST_F(OtherLine, AHostThatNeverReadsNeverHoldsTheProgram) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
    int host = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(host, 0);
    std::atomic<bool> stop{false};
    std::thread toggles([&] {
        const std::string burst = "\xff\xfd\x00\xff\xfe\x00\xff\xfb\x03\xff\xfc\x03"s;
        std::string many;
        for (int i = 0; i < 400; ++i) many += burst;
        while (!stop.load()) {
            struct pollfd pf {host, POLLOUT, 0};
            if (poll(&pf, 1, 50) > 0 && ::send(host, many.data(), many.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN)
                break;
        }
    });
    // Long enough for the host's buffers and the send queue to fill.
    long long worst = 0;
    const long long t0 = dos::ticks_ms();
    while (dos::ticks_ms() - t0 < 2000) {
        kbd::wait_input(5, true);
        const long long a = dos::ticks_ms();
        serial::module_char_waiting();
        worst = std::max(worst, dos::ticks_ms() - a);
    }
    // Each look takes a fraction of a millisecond; the bound leaves room
    // for a busy machine, far below the seconds of a wait for the host.
    EXPECT_LT(worst, 500) << "a look at the line waited for the host";
    EXPECT_FALSE(serial::hung_up());

    const long long s0 = dos::ticks_ms();
    EXPECT_FALSE(serial::module_send_line("lost"));
    EXPECT_GE(dos::ticks_ms() - s0, 2500);
    EXPECT_LE(dos::ticks_ms() - s0, 4500);

    stop.store(true);
    toggles.join();
    // The host reads again: it gets the next line, and the refused one is
    // nowhere.
    std::string got;
    std::thread reader([&] {
        const long long r0 = dos::ticks_ms();
        while (dos::ticks_ms() - r0 < 5000 && got.find("again\r") == std::string::npos) got += line_probe::read_for(host, 100);
    });
    EXPECT_TRUE(serial::module_send_line("again"));
    reader.join();
    EXPECT_EQ(got.find("lost"), std::string::npos);
    EXPECT_NE(got.find("again\r"), std::string::npos);
    ::close(host);
}

// A request the program makes while the host leaves no room in the send
// queue is let go, and asked for again with the next line once there is
// room: the option is not left waiting for an answer to a request that
// never went.
TEST_F(OtherLine, ARequestLetGoForWantOfRoomIsAskedAgain) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
    int host = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(host, 0);
    const int small = 4096;
    setsockopt(host, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    line_probe::read_for(host, 1000);  // the program's requests
    // The host reads no more: the queue is filled (with commands that
    // carry nothing) until it has no room for a request.
    while (px::sender_put("\xff\xf1"s)) {
    }
    serial::module_set_host_echo(true);
    EXPECT_FALSE(serial::module_send_line("lost"));
    std::string got;
    std::thread reader([&] {
        const long long r0 = dos::ticks_ms();
        while (dos::ticks_ms() - r0 < 5000 && got.find("again\r") == std::string::npos) got += line_probe::read_for(host, 100);
    });
    EXPECT_TRUE(serial::module_send_line("again"));
    reader.join();
    EXPECT_NE(got.find("\xff\xfd\x01" "again\r"), std::string::npos) << "the host's echo is asked for before the line";
    ::close(host);
}

// A host that floods a telnet line with text without a line end, faster
// than it is taken: looking at the line still finds nothing waiting now
// and then, at the latest once a ring's worth has been taken, so that the
// program's loop over what is waiting ends and its keys have their turn.
TEST_F(OtherLine, AFloodOnATelnetLineLetsTheKeysHaveTheirTurn) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
    int host = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(host, 0);
    line_probe::read_for(host, 1000);  // the program's requests
    const int deep = 1 << 20;
    setsockopt(host, SOL_SOCKET, SO_SNDBUF, &deep, sizeof deep);
    std::atomic<bool> stop{false}, full{false};
    std::thread flood([&] {
        const std::string text(65536, 'x');
        while (!stop.load()) {
            if (::send(host, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0) continue;
            if (errno != EAGAIN) break;
            full.store(true);
            struct pollfd pf {host, POLLOUT, 0};
            poll(&pf, 1, 50);
        }
    });
    // The host is ahead: all the way to the program the flood waits.
    while (!full.load()) kbd::wait_input(10, false);
    size_t taken = 0;
    const size_t enough = 16u << 20;
    while (taken < enough && serial::module_char_waiting()) {
        const std::string_view held = serial::module_buffered();
        serial::module_drop((int)held.size());
        taken += held.size();
    }
    stop.store(true);
    flood.join();
    EXPECT_GT(taken, 0u);
    EXPECT_LE(taken, 2u * px::BUF_SIZE) << "the keys waited for the flood";
    ::close(host);
}

// A connection that is never answered: the line opens at once and is
// connecting, a wait on it is a wait, and giving it up (or closing the
// line) takes no time.
TEST_F(OtherLine, AConnectionBeingMadeHoldsNothingAndIsGivenUpAtOnce) {
    Listener full;
    ASSERT_TRUE(full.open(AF_INET, true));
    const std::string setting = "telnet:127.0.0.1:" + std::to_string(full.port);
    for (bool by_close : {false, true}) {
        SCOPED_TRACE(by_close ? "closed" : "given up");
        long long t0 = dos::ticks_ms();
        ASSERT_TRUE(begin(setting)) << error_utf8();
        EXPECT_LT(dos::ticks_ms() - t0, 200);
        EXPECT_TRUE(serial::connecting());
        EXPECT_FALSE(serial::hung_up());
        EXPECT_FALSE(serial::module_send_line("early"));
        line_probe::expect_waiting_stays_a_wait();
        EXPECT_TRUE(serial::connecting());
        t0 = dos::ticks_ms();
        if (by_close) {
            serial::module_close();
        } else {
            serial::cancel_connecting();
            EXPECT_TRUE(serial::hung_up());
            EXPECT_TRUE(serial::take_open_failure());
            EXPECT_EQ(error_utf8(), "回線 " + setting + " に接続できません: 中止しました");
            EXPECT_FALSE(serial::take_open_failure()) << "told once";
            EXPECT_FALSE(serial::take_hangup_notice()) << "not a hang-up";
        }
        EXPECT_LT(dos::ticks_ms() - t0, 100);
        EXPECT_FALSE(serial::connecting());
        EXPECT_EQ(px::line_watch_fd(), -1);
    }
}

// A port beyond 65535 is refused before anything is connected: it is not
// taken modulo 65536 (to the port of a listener waiting there).
TEST_F(OtherLine, APortOutOfRangeConnectsNowhere) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    for (const char* kind : {"telnet:", "tcp:"}) {
        const std::string setting = kind + "127.0.0.1:"s + std::to_string(l.port + 65536);
        SCOPED_TRACE(setting);
        EXPECT_FALSE(begin(setting));
        EXPECT_FALSE(serial::connecting());
        EXPECT_EQ(error_utf8(), "回線 " + setting + " のポート番号が範囲外です (1～65535)");
    }
    struct pollfd pf {l.fd, POLLIN, 0};
    EXPECT_EQ(poll(&pf, 1, 200), 0) << "a connection was made";
}

// A telnet line in UTF-8: its text converted after the protocol is taken
// out, a character cut between two packets held, one cut by the close
// shown as the stand-in; a sent line converted before FFh is doubled.
TEST_F(OtherLine, TelnetInUtf8ConvertsTheTextBothWays) {
    Listener l;
    ASSERT_TRUE(l.open(AF_INET));
    setenv("HARUMO_CODE0", "utf-8", 1);
    ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
    int host = ::accept(l.fd, nullptr, nullptr);
    ASSERT_GE(host, 0);
    line_probe::read_for(host, 1000);  // the program's requests
    // Binary mode agreed; a command after a character cut in two.
    for (const std::string& part : {"\xff\xfd\x00\xff\xfb\x00\xE6\x97"s, "\xA5\xff\xfb\x03 ok\xE3\x81"s}) {
        ASSERT_EQ(::write(host, part.data(), part.size()), (ssize_t)part.size());
        kbd::wait_input(200, true);
        serial::module_char_waiting();  // the program reads (and answers)
        line_probe::read_for(host, 200);
    }
    serial::module_send_line("\x93\xFA");
    EXPECT_EQ(line_probe::read_for(host, 1000), "\xE6\x97\xA5\r\n");
    ::close(host);
    EXPECT_EQ(until_hang_up(), "\x93\xFA ok\x81\xAC");
}

// The line end each kind of line sends, unset and as set, as the far end
// reads it: a network line's CR LF unless set otherwise, a lone CR on
// telnet outside binary mode as CR NUL, a command's line a CR (the line
// discipline is switched off for the look, so the bytes are as sent).
TEST_F(OtherLine, EachKindSendsItsLineEnd) {
    struct Case {
        const char* kind;  // "tcp", "telnet" or "exec"
        const char* eol;   // HARUMO_EOL0, nullptr: unset
        std::string wire;  // what the far end reads for the line "ab"
    };
    const Case cases[] = {
        {"tcp", nullptr, "ab\r\n"},    {"tcp", "cr", "ab\r"},        {"tcp", "LF", "ab\n"},
        {"telnet", nullptr, "ab\r\n"}, {"telnet", "cr", "ab\r\0"s}, {"telnet", "lf", "ab\n"},
        {"exec", nullptr, "ab\r"},     {"exec", "crlf", "ab\r\n"},  {"exec", "lf", "ab\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + (c.eol ? c.eol : "unset"));
        px::line_reset();
        if (c.eol) setenv("HARUMO_EOL0", c.eol, 1);
        else unsetenv("HARUMO_EOL0");
        if (std::string(c.kind) == "exec") {
            // Two lines, and the first bytes of the two are looked at.
            const std::string n = std::to_string(c.wire.size() + 1);
            ASSERT_TRUE(open("exec:stty raw -echo; echo ready; head -c " + n + " | od -An -c")) << error_utf8();
            std::string got;
            for (int i = 0; i < 100 && got.find("ready") == std::string::npos; ++i) {
                kbd::wait_input(50, true);
                while (serial::module_char_waiting()) got += (char)serial::module_get_byte();
            }
            ASSERT_TRUE(serial::module_send_line("ab"));
            ASSERT_TRUE(serial::module_send_line("c"));
            std::string shown;
            for (char ch : c.wire + "c") {
                if (ch == '\r') shown += "\\r";
                else if (ch == '\n') shown += "\\n";
                else shown += ch;
            }
            got = until_hang_up();
            got.erase(std::remove(got.begin(), got.end(), ' '), got.end());
            EXPECT_NE(got.find(shown), std::string::npos) << got;
            continue;
        }
        Listener l;
        ASSERT_TRUE(l.open(AF_INET));
        ASSERT_TRUE(open(std::string(c.kind) + ":127.0.0.1:" + std::to_string(l.port))) << error_utf8();
        int host = ::accept(l.fd, nullptr, nullptr);
        ASSERT_GE(host, 0);
        if (std::string(c.kind) == "telnet") line_probe::read_for(host, 1000);  // the program's requests
        ASSERT_TRUE(serial::module_send_line("ab"));
        EXPECT_EQ(line_probe::read_for(host, 1000), c.wire);
        ::close(host);
    }
}

// The line end each port's line has, for every kind of line, and a setting
// that names none failing the open as a code that is none does.
TEST_F(OtherLine, TheLineEndSettingIsReadPerPort) {
    using serial::LineEnd;
    struct Case {
        const char* port;
        const char* eol;
        LineEnd end;
    } cases[] = {
        {"telnet:h:23", nullptr, LineEnd::crlf}, {"tcp:h:4000", nullptr, LineEnd::crlf},
        {"exec:sh", nullptr, LineEnd::cr},       {"/dev/ttyS0", nullptr, LineEnd::cr},
        {"fd:0", nullptr, LineEnd::cr},          {"telnet:h:23", "cr", LineEnd::cr},
        {"/dev/ttyS0", "CRLF", LineEnd::crlf},   {"fd:0", "lf", LineEnd::lf},
        {"tcp:h:4000", "lf", LineEnd::lf},       {"exec:sh", "", LineEnd::cr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + (c.eol ? c.eol : "unset"));
        setenv("HARUMO_PORT1", c.port, 1);
        if (c.eol) setenv("HARUMO_EOL1", c.eol, 1);
        else unsetenv("HARUMO_EOL1");
        EXPECT_EQ(serial::module_line_end(1), c.end);
    }
    unsetenv("HARUMO_PORT1");
    unsetenv("HARUMO_EOL1");
    setenv("HARUMO_EOL0", "crnl", 1);
    EXPECT_FALSE(begin("exec:cat"));
    EXPECT_EQ(error_utf8(), "HARUMO_EOL0=crnl は改行ではありません (cr, crlf, lf)");
}

// A command's line speaks the code of the user's locale unless its port
// names one; every other kind of line speaks Shift-JIS unless told.
TEST_F(OtherLine, ACommandsLineSpeaksTheLocalesCode) {
    struct Case {
        const char* port;
        const char* lc_all;
        const char* code;  // HARUMO_CODE1, nullptr: unset
        const char* named;
    } cases[] = {
        {"exec:sh", "C.UTF-8", nullptr, "utf-8"}, {"exec:sh", "C", nullptr, "sjis"},
        {"exec:sh", "C.UTF-8", "sjis", "sjis"},   {"exec:sh", "C", "euc-jp", "euc-jp"},
        {"telnet:h:23", "C.UTF-8", nullptr, "sjis"}, {"tcp:h:1", "C.UTF-8", nullptr, "sjis"},
        {"/dev/ttyS1", "C.UTF-8", nullptr, "sjis"},
    };
    const char* was = getenv("LC_ALL");
    const std::string before = was ? was : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.port) + " " + c.lc_all);
        setenv("HARUMO_PORT1", c.port, 1);
        setenv("LC_ALL", c.lc_all, 1);
        if (c.code) setenv("HARUMO_CODE1", c.code, 1);
        else unsetenv("HARUMO_CODE1");
        EXPECT_EQ(serial::module_code_name(1), c.named);
    }
    if (was) setenv("LC_ALL", before.c_str(), 1);
    else unsetenv("LC_ALL");
    unsetenv("HARUMO_PORT1");
    unsetenv("HARUMO_CODE1");
}

TEST_F(OtherLine, FailuresNameTheLineAndTheReason) {
    Listener closed;
    ASSERT_TRUE(closed.open(AF_INET));
    const std::string refused = "tcp:127.0.0.1:" + std::to_string(closed.port);
    closed.close();
    struct Case {
        std::string setting;
        std::string message;
    } cases[] = {
        {refused, "回線 " + refused + " に接続できません: 接続を拒否されました"},
        {"telnet:nowhere", "回線 telnet:nowhere にポート番号がありません (ホスト:ポート)"},
        {"tcp:127.0.0.1:http", "回線 tcp:127.0.0.1:http のポート番号が数字ではありません"},
        {"exec:  ", "回線 exec:   にコマンドがありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_FALSE(open(c.setting));
        EXPECT_EQ(error_utf8(), c.message);
        EXPECT_EQ(px::line_watch_fd(), -1);
    }
}

}  // namespace

namespace {

// Control bytes and the BREAK as each kind of line has them: on telnet as
// data (CR with its NUL outside binary mode) and IAC BRK; on a plain
// connection as they are, with no break; on a command's pty Ctrl+C is its
// interrupt, and a pty has no break either.
TEST_F(OtherLine, ControlBytesAndTheBreakGoAsTheLineHasThem) {
    {
        Listener l;
        ASSERT_TRUE(l.open(AF_INET));
        ASSERT_TRUE(open("telnet:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
        int host = ::accept(l.fd, nullptr, nullptr);
        ASSERT_GE(host, 0);
        line_probe::read_for(host, 500);  // the program's requests, unanswered: no binary mode
        ASSERT_TRUE(serial::module_send_byte(0x03));
        ASSERT_TRUE(serial::module_send_byte('\r'));
        EXPECT_EQ(serial::module_send_break(), serial::Break::sent);
        EXPECT_EQ(line_probe::read_for(host, 500), "\x03\r\0\xff\xf3"s);
        const std::string binary = "\xff\xfd\x00\xff\xfb\x00"s;
        ASSERT_EQ(::write(host, binary.data(), binary.size()), (ssize_t)binary.size());
        for (int i = 0; i < 20 && !px::ln.telnet.us[0].on(); ++i) {
            kbd::wait_input(100, true);
            serial::module_char_waiting();
        }
        line_probe::read_for(host, 200);
        ASSERT_TRUE(serial::module_send_byte('\r'));
        EXPECT_EQ(line_probe::read_for(host, 500), "\r") << "in binary mode a CR is a CR";
        ::close(host);
        serial::module_close();
    }
    {
        Listener l;
        ASSERT_TRUE(l.open(AF_INET));
        ASSERT_TRUE(open("tcp:127.0.0.1:" + std::to_string(l.port))) << error_utf8();
        int host = ::accept(l.fd, nullptr, nullptr);
        ASSERT_GE(host, 0);
        ASSERT_TRUE(serial::module_send_byte('\r'));
        ASSERT_TRUE(serial::module_send_byte(0x04));
        EXPECT_EQ(serial::module_send_break(), serial::Break::none);
        EXPECT_EQ(line_probe::read_for(host, 500), "\r\x04");
        ::close(host);
        serial::module_close();
    }
    ASSERT_TRUE(open("exec:trap 'echo interrupted; exit' INT; echo ready; while :; do sleep 0.1; done"))
        << error_utf8();
    // Everything received until the text has come or the line has hung up
    // (at most 20 s, for a machine under load).
    std::string got;
    auto read_until = [&](const std::string& text) {
        const long long t0 = dos::ticks_ms();
        while (got.find(text) == std::string::npos && !serial::hung_up() && dos::ticks_ms() - t0 < 20000) {
            kbd::wait_input(100, true);
            while (serial::module_char_waiting()) got += (char)serial::module_get_byte();
        }
    };
    read_until("ready\r\n");
    ASSERT_EQ(got, "ready\r\n");
    EXPECT_EQ(serial::module_send_break(), serial::Break::none);
    ASSERT_TRUE(serial::module_send_byte(0x03));
    read_until("interrupted\r\n");
    EXPECT_NE(got.find("interrupted\r\n"), std::string::npos) << "Ctrl+C is the command's interrupt: " << got;
}

}  // namespace
