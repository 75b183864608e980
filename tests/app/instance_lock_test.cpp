// One program per settings directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/startup.h"
#include "platform/files/drives.h"
#include "support/file_size_limit.h"
#include "support/sim_fixture.h"

namespace {

// Stands in for a second program by locking the directory from within the test process. This works
// because flock belongs to the open file description: two separate opens of one directory conflict
// even inside a single process.
class InstanceLockTest : public SimTest {
protected:
    // Another program's hold on the directory.
    int hold(const std::string& host_dir) {
        // The caller must close the returned descriptor, which also releases the lock.
        int fd = ::open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        return fd;
    }
};

TEST_F(InstanceLockTest, SecondProgramOnTheSameDirectoryIsRefusedBeforeItTouchesAnything) {
    struct Case {
        const char* tail;
        const char* shown_dir;
    } cases[] = {
        {"", "C:\\HARUMO\\"},
        {" /E D:\\", "D:\\"},  // the same directory under another name
    };
    for (const auto& c : cases) {
        reset_everything();
        const std::string dir = sim::host_path("C:\\HARUMO");
        sim::write_file("C:\\HARUMO\\CHAT3.KEY", "F10 45\r\n");
        sim::write_file("C:\\HARUMO\\CHAT.MES", "old\r\n");
        // D: leads to the same host directory as C:\HARUMO, so the second case shows that the lock
        // follows the directory and not the name it was given by.
        drives::map('D', dir);
        // Taken after the setup files are written, so any difference later comes from the refused
        // run.
        const auto names_before = host_names_in(dir);
        int other = hold(dir);
        sim::set_command_tail(c.tail);
        EXPECT_EQ(run_program(), 1) << c.tail;
        ::close(other);
        // Named in drive form and by its place on the host.
        EXPECT_EQ(u8(sim::console()),
                  std::string("環境ディレクトリ(") + c.shown_dir + " = " + dir + ")は他のハルモが使用中です\r\n\a")
            << c.tail;
        EXPECT_EQ(host_names_in(dir), names_before) << c.tail << ": no CHAT.ENV, no log";
        EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.MES"), "old\r\n");
    }
}

TEST_F(InstanceLockTest, RunningProgramHoldsItsDirectoryUntilItEnds) {
    const std::string dir = sim::host_path("C:\\HARUMO");
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", "F10 45\r\n");
    bool others_refused = false;
    // The callback runs while the program is idle, tries the lock once through its own open and
    // then asks for the stop. Later calls return false because done is kept between them.
    sim::on_idle([&, done = false]() mutable {
        if (done) return false;
        done = true;
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // LOCK_NB makes a held lock fail at once; without it the test would wait for a program
        // that cannot go on until this callback returns.
        others_refused = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);
        sim::request_stop();
        return true;
    });
    sim::set_idle_limit_ms(30000);
    EXPECT_EQ(run_program(), 0);
    EXPECT_TRUE(others_refused);
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A fresh open can take the lock now, so the run has let go of it although the process lives
    // on.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "released at the end";
    ::close(fd);
}

}  // namespace
