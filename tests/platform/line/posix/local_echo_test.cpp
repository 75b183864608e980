// HARUMO_LOCAL_ECHO<n> on a line that is not telnet: off unless set, on
// with 1, and a value that is neither keeps the line from opening, with
// the reason for the box.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/dos.h"
#include "platform/line/posix/line.h"
#include "platform/line/serial.h"
#include "platform/text/cp932.h"

namespace {

// Port 0 is pointed at a pty's slave by its path, so the serial module opens it as a device; the
// master stays open here until the line has been reset.
class LocalEchoSetting : public ::testing::Test {
protected:
    int master = -1;
    // mkdtemp writes the finished name over the X's, so this must be a writable array, and
    // TearDown finds the directory by it.
    char lock_dir[64] = "/tmp/harumo-lock-XXXXXX";
    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        ASSERT_NE(mkdtemp(lock_dir), nullptr);
        setenv("HARUMO_LOCK_DIR", lock_dir, 1);
        setenv("HARUMO_PORT0", ptsname(master), 1);
        px::line_reset();
    }
    void TearDown() override {
        px::line_reset();
        unsetenv("HARUMO_PORT0");
        unsetenv("HARUMO_LOCAL_ECHO0");
        unsetenv("HARUMO_LOCK_DIR");
        // rmdir takes only an empty directory, so it comes after the line reset.
        rmdir(lock_dir);
        if (master >= 0) close(master);
    }
    bool open_own() {
        serial::module_select_port(0);
        serial::module_set_speed(2400);
        serial::module_set_line_end_cr();
        return serial::module_open();
    }
};

TEST_F(LocalEchoSetting, SetOrNotOnADevice) {
    struct Case {
        const char* value;  // nullptr: not set
        bool opens;
        bool on;
        const char* reason;
    };
    // An empty value counts as unset, and "10" is refused although it starts with a valid digit:
    // the whole value has to match.
    const Case cases[] = {
        {nullptr, true, false, ""},
        {"", true, false, ""},
        {"1", true, true, ""},
        {"0", true, false, ""},
        {"yes", false, false, "HARUMO_LOCAL_ECHO0=yes は 0 か 1 です (ローカルエコー)"},
        {"10", false, false, "HARUMO_LOCAL_ECHO0=10 は 0 か 1 です (ローカルエコー)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        // A null value can't go to setenv, and unsetting also clears what the case before left.
        if (c.value) setenv("HARUMO_LOCAL_ECHO0", c.value, 1);
        else unsetenv("HARUMO_LOCAL_ECHO0");
        EXPECT_EQ(open_own(), c.opens);
        // The reason is held in the program's code and turned into UTF-8 to match the literals
        // above.
        if (c.opens) EXPECT_EQ(serial::module_wants_local_echo(0), c.on);
        else EXPECT_EQ(cp932::to_utf8(dos::io_error()), c.reason);
        serial::module_close();
    }
}

}  // namespace
