/*
 * Runs the dos:: file calls against a real host directory and checks both sides: what a call
 * returns and what is then on the disk. A test lays out files through the fixture, works on them
 * by drive A: paths, and reads the outcome back with slurp or a host system call. Handles are
 * plain ints that stay open until closed or committed, and dos::io_error() speaks of the latest
 * call, so it is read before another call is made.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <vector>

#include "platform/files/drive_fixture.h"
#include "platform/dos.h"

namespace {

// Expected texts are written in UTF-8 here, while dos::io_error() gives CP932 bytes; converting
// first lets the two be compared byte for byte.
std::string msg(const char* utf8) { return cp932::from_utf8(utf8); }

// ---- files ----

using FileTest = DriveTest;
// At namespace scope because the handler lambda captures nothing and so could not reach an
// ordinary local; the test that counts sets it to zero first.
int criticals_seen = 0;

TEST_F(FileTest, CreateWriteSeekReadBack) {
    int h = dos::create("A:\\CHAT.ENV");
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_EQ(dos::write(h, "hello world", 11), 11);
    EXPECT_EQ(dos::tell(h), 11);
    EXPECT_EQ(dos::file_size(h), 11);
    EXPECT_TRUE(dos::close(h));
    EXPECT_EQ(slurp("CHAT.ENV"), "hello world");

    // Opening for writing keeps the contents; only the bytes written change.
    h = dos::open("a:\\chat.env", dos::Mode::read_write);
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_TRUE(dos::seek(h, 6, 0));
    EXPECT_EQ(dos::write(h, "WORLD", 5), 5);
    // Origin 2 counts from the end: 11 - 5 = 6, the start of the word just written.
    EXPECT_TRUE(dos::seek(h, -5, 2));
    char buf[16] = {};
    // Sixteen bytes are asked for and five are left, so a short count is a success and not an
    // error.
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "WORLD");
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 0);  // at the end
    // Origin 1 counts from the current position, which the reads left at 11: 11 - 3 = 8.
    EXPECT_TRUE(dos::seek(h, -3, 1));
    EXPECT_EQ(dos::tell(h), 8);
    EXPECT_TRUE(dos::close(h));
    EXPECT_EQ(slurp("CHAT.ENV"), "hello WORLD");

    // Creating again empties it.
    h = dos::create("A:\\CHAT.ENV");
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_EQ(dos::file_size(h), 0);
    EXPECT_TRUE(dos::close(h));
}

TEST_F(FileTest, HandleModes) {
    put("R.TXT", "abc");
    int r = dos::open("A:\\R.TXT", dos::Mode::read);
    int w = dos::open("A:\\R.TXT", dos::Mode::write);
    ASSERT_NE(r, dos::NO_HANDLE);
    ASSERT_NE(w, dos::NO_HANDLE);
    EXPECT_NE(r, w);
    char c;
    EXPECT_EQ(dos::write(r, "x", 1), -1);
    EXPECT_FALSE(dos::io_error().empty());
    EXPECT_EQ(dos::read(w, &c, 1), -1);
    EXPECT_TRUE(dos::close(r));
    EXPECT_TRUE(dos::close(w));
    // Nothing was opened in between, so the number cannot have been given to another handle.
    EXPECT_FALSE(dos::close(w));  // already closed
    EXPECT_EQ(dos::read(w, &c, 1), -1);
    EXPECT_EQ(slurp("R.TXT"), "abc");
}

TEST_F(FileTest, DescriptorsAreNotInherited) {
    put("R.TXT");
    int h = dos::open("A:\\R.TXT", dos::Mode::read);
    ASSERT_NE(h, dos::NO_HANDLE);
    // Find the handle's descriptor by the file it holds.
    int found = 0;
    for (int fd = 0; fd < 1024; ++fd) {
        char link[4096];
        std::string proc = "/proc/self/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so the string is built from the returned length.
        // Numbers that are not open give -1 and are skipped.
        ssize_t n = readlink(proc.c_str(), link, sizeof link);
        if (n <= 0 || std::string(link, (size_t)n) != host("R.TXT")) continue;
        ++found;
        // With this flag the kernel closes the descriptor at exec, so a program started from here
        // does not get it.
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    // Without this count the test would pass even if the loop had matched no descriptor at all.
    EXPECT_EQ(found, 1);
    dos::close(h);
}

TEST_F(FileTest, RemoveAndExists) {
    put("GONE.TXT");
    mkdir("DIR");
    EXPECT_TRUE(dos::exists("A:\\gone.txt"));
    EXPECT_TRUE(dos::remove("A:\\GONE.TXT"));
    EXPECT_FALSE(host_exists("GONE.TXT"));
    EXPECT_FALSE(dos::exists("A:\\GONE.TXT"));
    EXPECT_FALSE(dos::remove("A:\\GONE.TXT"));
    EXPECT_FALSE(dos::remove("A:\\DIR"));  // not a file
    EXPECT_TRUE(host_exists("DIR"));
}

TEST_F(FileTest, OnlyRegularFilesOpen) {
    mkdir("DIR");
    mkfifo(host("PIPE").c_str(), 0644);
    criticals_seen = 0;
    // Refusing a directory or a pipe is an ordinary error: the handler for critical errors must
    // not be called for it.
    dos::set_critical_handler([](int, int) { ++criticals_seen; });
    EXPECT_EQ(dos::open("A:\\DIR", dos::Mode::read), dos::NO_HANDLE);
    EXPECT_EQ(dos::create("A:\\DIR"), dos::NO_HANDLE);
    EXPECT_EQ(dos::open("A:\\", dos::Mode::read), dos::NO_HANDLE);
    // A pipe would block or, without a reader, fail like a missing device.
    EXPECT_EQ(dos::open("A:\\PIPE", dos::Mode::read), dos::NO_HANDLE);
    EXPECT_EQ(dos::open("A:\\PIPE", dos::Mode::write), dos::NO_HANDLE);
    EXPECT_EQ(dos::create("A:\\PIPE"), dos::NO_HANDLE);
    EXPECT_EQ(dos::io_error(), msg("アクセスが拒否されました"));
    EXPECT_EQ(criticals_seen, 0);
}

TEST_F(FileTest, StampFollowsModificationTime) {
    put("S.TXT");
    struct timeval tv[2] = {{0, 0}, {0, 0}};
    struct tm tm {};
    tm.tm_year = 2024 - 1900;
    tm.tm_mon = 2;  // March
    tm.tm_mday = 15;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    // A negative value lets mktime work out summer time itself, so 13:45:30 is the local wall
    // clock time in any zone.
    tm.tm_isdst = -1;
    tv[0].tv_sec = tv[1].tv_sec = mktime(&tm);
    ASSERT_EQ(utimes(host("S.TXT").c_str(), tv), 0);

    int h = dos::open("A:\\S.TXT", dos::Mode::read);
    ASSERT_NE(h, dos::NO_HANDLE);
    // A DOS date word: years since 1980 from bit 9, the month from bit 5, the day below. Here 44,
    // 3 and 15 give 0x586F.
    uint32_t date = (2024 - 1980) << 9 | 3 << 5 | 15;
    // A DOS time word keeps seconds in units of two, so an even number is used that loses nothing:
    // 13, 45 and 15 give 0x6DAF.
    uint32_t time = 13 << 11 | 45 << 5 | 30 / 2;
    EXPECT_EQ(dos::file_stamp(h), date << 8 | time);
    dos::close(h);

    dos::FindEntry e;
    ASSERT_TRUE(dos::find_first("A:\\S.TXT", 0, e));
    EXPECT_EQ(e.stamp, date << 8 | time);
    EXPECT_EQ(e.size, 1);
}

TEST_F(FileTest, HandleTableRunsOutAndRecovers) {
    put("F.TXT");
    std::vector<int> hs;
    for (;;) {
        int h = dos::open("A:\\F.TXT", dos::Mode::read);
        if (h == dos::NO_HANDLE) break;
        hs.push_back(h);
        // Ends the test if opening never fails; otherwise the loop would have no end.
        ASSERT_LT(hs.size(), 1000u);
    }
    EXPECT_GE(hs.size(), 15u);
    EXPECT_FALSE(dos::io_error().empty());
    for (int h : hs) EXPECT_TRUE(dos::close(h));
    // Closing has to give the entries back, or this open would fail like the last one in the loop.
    int h = dos::open("A:\\F.TXT", dos::Mode::read);
    EXPECT_NE(h, dos::NO_HANDLE);
    dos::close(h);
}

// ---- the I/O error text ----

TEST_F(FileTest, ReadOnlyFileByItsPermissionBits) {
    // The DOS read-only attribute: no write bit, whoever runs the program.
    put("RO.TXT", "keep");
    // The superuser may write to a 0444 file, so the refusals below have to come from the
    // permission bits and not from a failed host open.
    ASSERT_EQ(chmod(host("RO.TXT").c_str(), 0444), 0);
    const std::string denied = msg("アクセスが拒否されました");
    struct Case {
        const char* what;
        bool (*op)();
        bool ok;
    } cases[] = {
        {"open for reading", [] { return dos::close(dos::open("A:\\RO.TXT", dos::Mode::read)); }, true},
        {"open for writing", [] { return dos::open("A:\\RO.TXT", dos::Mode::write) != dos::NO_HANDLE; }, false},
        {"open for both", [] { return dos::open("A:\\RO.TXT", dos::Mode::read_write) != dos::NO_HANDLE; }, false},
        {"create over it", [] { return dos::create("A:\\RO.TXT") != dos::NO_HANDLE; }, false},
        {"replace it", [] { return dos::replace("A:\\RO.TXT", false) != dos::NO_HANDLE; }, false},
        {"remove it", [] { return dos::remove("A:\\RO.TXT"); }, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.op(), c.ok) << c.what;
        // The text is checked after successes too: a call that works leaves it empty.
        EXPECT_EQ(dos::io_error(), c.ok ? std::string() : denied) << c.what;
    }
    // Create and replace must refuse before they empty anything.
    EXPECT_EQ(slurp("RO.TXT"), "keep");
    dos::FindEntry e;
    ASSERT_TRUE(dos::find_first("A:\\RO.TXT", 0, e));
    EXPECT_EQ(e.attr & 0x01, 0x01);
}

TEST_F(FileTest, ReplacementTakesThePlaceOnlyWhenCommitted) {
    put("OLD.DAT", "0123456789");
    ASSERT_EQ(chmod(host("OLD.DAT").c_str(), 0640), 0);
    // The link's target is relative, so it leads to the file beside it in the test directory.
    ASSERT_EQ(symlink("OLD.DAT", host("LINK.DAT").c_str()), 0);

    // Kept contents: written over from the start, the rest stays.
    int h = dos::replace("A:\\LINK.DAT", true);
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_EQ(dos::write(h, "ab", 2), 2);
    EXPECT_EQ(slurp("OLD.DAT"), "0123456789") << "not before the commit";
    EXPECT_TRUE(dos::commit(h));
    // Two bytes were written over ten, so the eight from "2" on come from the old file.
    EXPECT_EQ(slurp("OLD.DAT"), "ab23456789");
    struct stat sb;
    // lstat looks at the link itself. Had the new file been put in place under the link's name, a
    // regular file would show here.
    ASSERT_EQ(lstat(host("LINK.DAT").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(host("OLD.DAT").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);

    // Closed without a commit: the new contents are thrown away.
    h = dos::replace("A:\\OLD.DAT", false);
    ASSERT_NE(h, dos::NO_HANDLE);
    // With false the replacement starts empty, where true started it with the old contents.
    EXPECT_EQ(dos::file_size(h), 0);
    EXPECT_EQ(dos::write(h, "new", 3), 3);
    EXPECT_TRUE(dos::close(h));
    EXPECT_EQ(slurp("OLD.DAT"), "ab23456789");

    // A new file appears only at the commit.
    h = dos::replace("A:\\NEW.DAT", false);
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_FALSE(host_exists("NEW.DAT"));
    EXPECT_EQ(dos::write(h, "n", 1), 1);
    EXPECT_TRUE(dos::commit(h));
    EXPECT_EQ(slurp("NEW.DAT"), "n");

    std::vector<std::string> left;
    for (const auto& n : std::filesystem::directory_iterator(root)) left.push_back(n.path().filename());
    // directory_iterator gives names in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"LINK.DAT", "NEW.DAT", "OLD.DAT"})) << "no temporary file left";
}

}  // namespace
