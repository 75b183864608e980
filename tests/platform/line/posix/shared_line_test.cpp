// The shared line through the BIOS calls: a descriptor used as found,
// its code, and its hang-up.
#include "platform/line/posix/line_fixture.h"

namespace {

using line_fixture::Line;
using line_fixture::Pty;

// The descriptor is given a speed and mode of its own, lent to port 0 as "fd:N", used through the
// BIOS calls, and compared with the saved state after the release.
TEST_F(Line, SharedLineIsUsedAsFound) {
    int fd = ::open(far.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    struct termios t {};
    tcgetattr(fd, &t);
    // Raw mode lets "hi" arrive without a line end; in canonical mode the bytes would be held back
    // until a newline.
    cfmakeraw(&t);
    cfsetospeed(&t, B4800);
    tcsetattr(fd, TCSANOW, &t);
    struct termios before {};
    // Read back rather than copied from t, because tcsetattr may succeed after applying only some
    // of the changes.
    tcgetattr(fd, &before);
    int flags_before = fcntl(fd, F_GETFL);
    std::string setting = "fd:" + std::to_string(fd);
    setenv("HARUMO_PORT0", setting.c_str(), 1);

    // Starting from -1 shows that the 0 expected below was written by the call.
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
    // The two-byte character C6 FC is split across sends, so its first byte must be kept between
    // reads until the second comes. The result is 93 FA; 8E B1 shrinks to the single byte B1, and
    // the stray 80 becomes the two bytes 81 AC.
    for (const char* part : {"\xC6", "\xFC\x8E\xB1\x80\r\n"}) {
        far.send(part);
        // Each part gets a full 300 ms, with everything waiting drained after each wake, since no
        // single wait is sure to bring all the bytes.
        for (long long t0 = dos::ticks_ms(); dos::ticks_ms() - t0 < 300;) {
            kbd::wait_input(50, true);
            uint8_t b = 0;
            while (serial::bios_status(0, &waiting) == 0 && waiting > 0 && serial::bios_read(0, &b) == 0) got += (char)b;
        }
    }
    EXPECT_EQ(got, "\x93\xFA\xB1\x81\xAC\r\n");

    // One byte per call, so 93 goes out only once FA has completed the pair. 85 40 has no
    // counterpart in the line's code and is sent as one '?', which counts as 1 unheld; the count
    // outlasts the '\r' and is cleared by the next byte.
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
    // The BIOS call gives only a failing status; opening through the module must also leave an
    // error text naming the variable and its value.
    serial::module_select_port(0);
    EXPECT_FALSE(serial::module_open());
    EXPECT_NE(error_utf8().find("HARUMO_CODE0=jis"), std::string::npos) << error_utf8();
    ::close(fd);
}

TEST_F(Line, OnlyAnOpenInheritedDescriptorIsShared) {
    int waiting = 0;
    // In turn: a number with no open descriptor behind it, no number, a non-number, and a device
    // path, which is not a shared line.
    const char* settings[] = {"fd:987", "fd:", "fd:x", "/dev/ttyS0"};
    for (const char* setting : settings) {
        SCOPED_TRACE(setting);
        setenv("HARUMO_PORT0", setting, 1);
        EXPECT_NE(serial::bios_status(0, &waiting), 0);
    }
    unsetenv("HARUMO_PORT3");
    EXPECT_NE(serial::bios_status(3, &waiting), 0) << "unset: /dev/ttyS3, an own line";
}

// Closing the far end must leave nothing waiting and raise a notice that can be taken just once.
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
    // A hung-up descriptor reports ready at once, so including it would cut this wait short. The
    // bound of 90 leaves 10 ms of slack for clock rounding.
    long long t0 = dos::ticks_ms();
    kbd::wait_input(100, true);
    EXPECT_GE(dos::ticks_ms() - t0, 90) << "the dead descriptor is not polled";
    ::close(fd);
}

}  // namespace
