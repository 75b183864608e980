// A device as the own line: its modes put back, its locks, and the
// reasons it cannot be opened.
#include "platform/line/posix/line_fixture.h"

namespace {

using line_fixture::Line;
using line_fixture::Pty;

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

}  // namespace
