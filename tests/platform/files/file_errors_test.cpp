// The I/O error text and the disk-error handler, as file and directory
// operations leave them.
#include <dirent.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files/drive_fixture.h"
#include "platform/dos.h"

namespace {

// Counts the entries of /proc/self/fd. That includes "." and ".." and the descriptor opendir
// itself uses, so only the difference between two calls means anything. Gives 0 if the directory
// cannot be opened.
int open_fds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

std::string msg(const char* utf8) { return cp932::from_utf8(utf8); }

using IoErrorTest = DriveTest;

TEST_F(IoErrorTest, TextOfTheLastOperation) {
    put("THERE.TXT");
    // The row that removes THERE.TXT comes after the one that needs it. A missing file and a
    // missing directory on the way to it have different texts.
    struct Case {
        const char* what;
        bool (*op)();
        const char* text;  // UTF-8; empty: success
    } cases[] = {
        {"missing file", [] { return dos::open("A:\\NONE.TXT", dos::Mode::read) != dos::NO_HANDLE; },
         "ファイルが有りません"},
        {"existing file", [] { return dos::exists("A:\\THERE.TXT"); }, ""},
        {"missing directory",
         [] { return dos::open("A:\\NODIR\\X.TXT", dos::Mode::read) != dos::NO_HANDLE; }, "パスが有りません"},
        {"create in a missing directory", [] { return dos::create("A:\\NODIR\\X.TXT") != dos::NO_HANDLE; },
         "パスが有りません"},
        {"change to a missing directory", [] { return dos::change_dir("A:\\NODIR"); }, "パスが有りません"},
        {"bad handle", [] { return dos::close(999); }, "ファイルが開かれていません"},
        {"remove existing", [] { return dos::remove("A:\\THERE.TXT"); }, ""},
    };
    for (const auto& c : cases) {
        // A known old text is planted first: a success must clear it and a failure must replace
        // it.
        dos::set_io_error("stale");
        bool ok = c.op();
        EXPECT_EQ(ok, *c.text == 0) << c.what;
        EXPECT_EQ(dos::io_error(), msg(c.text)) << c.what;
    }
}

TEST_F(IoErrorTest, AccessDenied) {
    put("SECRET.TXT");
    chmod(host("SECRET.TXT").c_str(), 0);
    // Mode 0 does not stop root, hence the plain user. The function may run in a child process,
    // where a failed check would not reach this one, so it returns its result as text to be
    // compared here. "(not run)" fails the comparison.
    std::string got = as_plain_user([] {
        if (dos::open("A:\\SECRET.TXT", dos::Mode::read) != dos::NO_HANDLE) return std::string("opened");
        return dos::io_error();
    });
    EXPECT_EQ(got, msg("アクセスが拒否されました"));
}

// ---- drives, critical errors ----

struct Critical {
    // Drives count from 0 for A, so B is 1 and D is 3. In these tests code 0 comes with a
    // write-protected drive and code 2 with one that is not ready.
    int code, drive;
};
// Shared by the handlers and the tests, as the handlers are plain functions with no state of their
// own.
std::vector<Critical> criticals;
void record(int code, int drive) { criticals.push_back({code, drive}); }
// Records before it throws, so the calls can still be counted afterwards.
void thrower(int code, int drive) {
    record(code, drive);
    throw std::runtime_error("disk error");
}

// Installs record as the handler after the base SetUp, which sets the handler to null and would
// undo it if run later. The base TearDown removes it again.
class CriticalTest : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        criticals.clear();
        dos::set_critical_handler(record);
    }
};

// State 3 covers both B, whose directory is missing, and Q, which is no drive; only drive_exists
// tells them apart.
TEST_F(CriticalTest, DriveStates) {
    mkdir("ro");
    drives::map('B', host("missing"));
    drives::map('D', host("ro"));
    drives::set_write_protected('D', true);
    drives::map('Q', "");
    EXPECT_EQ(dos::drive_state('A'), 0);
    EXPECT_EQ(dos::drive_state('B'), 3);
    EXPECT_EQ(dos::drive_state('D'), 1);
    EXPECT_EQ(dos::drive_state('Q'), 3);
    EXPECT_TRUE(dos::drive_exists('B'));
    EXPECT_FALSE(dos::drive_exists('Q'));
    EXPECT_TRUE(criticals.empty());  // states are asked, not errors
}

TEST_F(CriticalTest, WriteProtectedDirectory) {
    mkdir("ro");
    // The protection comes from the host's mode bits here, not from set_write_protected, and must
    // show as the same state and the same critical error.
    chmod(host("ro").c_str(), 0555);
    drives::map('D', host("ro"));
    EXPECT_EQ(dos::drive_state('D'), 1);
    EXPECT_EQ(dos::create("D:$D$D$D$D"), dos::NO_HANDLE);
    ASSERT_EQ(criticals.size(), 1u);
    EXPECT_EQ(criticals[0].code, 0);
    EXPECT_EQ(criticals[0].drive, 3);
}

TEST_F(CriticalTest, ErrorsReported) {
    mkdir("ro");
    put("ro/OLD.TXT");
    drives::map('B', host("missing"));
    drives::map('D', host("ro"));
    drives::set_write_protected('D', true);
    // Reading from a write-protected drive is no critical error, and neither is a missing file or
    // an unmapped letter. A mapped drive whose directory is missing is one, for a search as well
    // as for an open.
    struct Case {
        const char* what;
        bool (*op)();
        int code;  // -1: no critical error
        int drive;
    } cases[] = {
        {"probe a write-protected drive", [] { return dos::create("D:$D$D$D$D") != dos::NO_HANDLE; }, 0, 3},
        {"open for writing", [] { return dos::open("D:\\OLD.TXT", dos::Mode::write) != dos::NO_HANDLE; }, 0, 3},
        {"remove", [] { return dos::remove("D:\\OLD.TXT"); }, 0, 3},
        {"read from write-protected",
         [] {
             int h = dos::open("D:\\OLD.TXT", dos::Mode::read);
             return h != dos::NO_HANDLE && dos::close(h);
         },
         -1, 0},
        {"probe a drive not ready", [] { return dos::create("B:$D$D$D$D") != dos::NO_HANDLE; }, 2, 1},
        {"open on a drive not ready", [] { return dos::open("B:\\X", dos::Mode::read) != dos::NO_HANDLE; }, 2,
         1},
        {"search on a drive not ready",
         [] {
             dos::FindEntry e;
             return dos::find_first("B:\\*.*", 0, e);
         },
         2, 1},
        {"missing file is no disk error",
         [] { return dos::open("A:\\NONE.TXT", dos::Mode::read) != dos::NO_HANDLE; }, -1, 0},
        {"no such drive is no disk error",
         [] { return dos::open("Q:\\NONE.TXT", dos::Mode::read) != dos::NO_HANDLE; }, -1, 0},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so the count of one below belongs to this operation alone.
        criticals.clear();
        bool ok = c.op();
        // For these rows only the handler's silence is checked, not whether the operation
        // succeeded.
        if (c.code < 0) {
            EXPECT_TRUE(criticals.empty()) << c.what;
            continue;
        }
        EXPECT_FALSE(ok) << c.what;
        EXPECT_FALSE(dos::io_error().empty()) << c.what;
        ASSERT_EQ(criticals.size(), 1u) << c.what;
        EXPECT_EQ(criticals[0].code, c.code) << c.what;
        EXPECT_EQ(criticals[0].drive, c.drive) << c.what;
    }
    // The refused operations must have changed nothing: no probe file was made and the old file
    // was not removed.
    EXPECT_FALSE(host_exists("ro/$D$D$D$D"));
    EXPECT_TRUE(host_exists("ro/OLD.TXT"));
}

TEST_F(CriticalTest, DriveGoneWhileAFileIsOpen) {
    mkdir("usb");
    drives::map('B', host("usb"));
    int h = dos::create("B:\\LOG.TXT");
    ASSERT_NE(h, dos::NO_HANDLE);
    // An open host descriptor survives the renaming of its directory, so a plain host write could
    // still succeed. The failure expected next depends on noticing that the drive's root is gone.
    ASSERT_EQ(rename(host("usb").c_str(), host("away").c_str()), 0);
    EXPECT_EQ(dos::write(h, "x", 1), -1);
    ASSERT_EQ(criticals.size(), 1u);
    EXPECT_EQ(criticals[0].code, 2);
    EXPECT_EQ(criticals[0].drive, 1);
    EXPECT_TRUE(dos::close(h));  // the handle can still be given back
}

// The handler's exception passes through the dos call to the caller, so each call must have
// released what it held by the time the handler runs.
TEST_F(CriticalTest, HandlerThatThrowsLeavesNothingBehind) {
    dos::set_critical_handler(thrower);
    drives::map('B', host("missing"));
    mkdir("ro");
    drives::map('D', host("ro"));
    drives::set_write_protected('D', true);
    // Taken after the setup, so a difference at the end comes from the calls below.
    int before = open_fds();
    EXPECT_THROW(dos::create("D:\\X.TXT"), std::runtime_error);
    EXPECT_THROW(dos::open("B:\\X.TXT", dos::Mode::read), std::runtime_error);
    dos::FindEntry e;
    // Starts a search on A, so that the failing find_first on B, which uses the same entry, has
    // one to replace.
    ASSERT_TRUE(dos::find_first("A:\\*.*", dos::ATTR_DIRECTORY, e));
    EXPECT_THROW(dos::find_first("B:\\*.*", 0, e), std::runtime_error);
    EXPECT_FALSE(dos::find_next(e));  // the old search is over
    EXPECT_EQ(open_fds(), before);
    // One call each for the create, the open and the search on B; find_next adds none.
    EXPECT_EQ(criticals.size(), 3u);
    EXPECT_FALSE(host_exists("ro/X.TXT"));
}

}  // namespace
