// The line on a pty pair, as the line tests use it: the far end is the
// pty's master side, the line its slave, opened through the serial module
// (own line) or inherited as a descriptor (shared line).
#pragma once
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

namespace line_fixture {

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

}  // namespace line_fixture
