/*
 * Checks the translation between DOS paths and host paths, and how drives are set up from the
 * environment. resolve gives a host path and a drive letter, resolve_path also tells which fault
 * stopped it, and to_dos goes the other way. The tests build files below the scratch directory
 * mapped as drive A and compare results with host(). The mapping is shared state, which the
 * fixture sets up again around each test.
 */
#include "platform/files/drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files/drive_fixture.h"

namespace {

using ResolveTest = DriveTest;

// Needs a case-sensitive host file system, since readme.txt and README.TXT must be two files.
TEST_F(ResolveTest, ExactMatchFirstThenCaseInsensitive) {
    put("readme.txt", "lower");
    put("README.TXT", "upper");
    mkdir("Chat");
    put("Chat/log.txt");
    put("Mixed.Txt");

    struct Case {
        const char* dos;
        const char* host;  // relative to the drive's root
    } cases[] = {
        {"A:\\README.TXT", "README.TXT"},
        {"A:\\readme.txt", "README.TXT"},  // the one that holds the name now
        {"A:\\Readme.Txt", "README.TXT"},
        {"A:\\CHAT\\LOG.TXT", "Chat/log.txt"},
        {"a:/chat/Log.txt", "Chat/log.txt"},
        {"A:\\MIXED.TXT", "Mixed.Txt"},
        {"A:\\CHAT\\..\\..\\..\\README.TXT", "README.TXT"},
        {"A:\\.\\CHAT\\.\\LOG.TXT", "Chat/log.txt"},
        {"CHAT\\LOG.TXT", "Chat/log.txt"},  // relative to the current directory
        {"\\CHAT", "Chat"},
        {"A:\\CHAT\\", "Chat"},
        {"A:\\NEW.TXT", "NEW.TXT"},  // need not exist
    };
    for (const auto& c : cases) {
        // Both outputs start fresh for each row, so a value left by the row before cannot pass.
        // The drive is reported even for paths that name none.
        std::string got;
        char drive = 0;
        EXPECT_TRUE(drives::resolve(c.dos, got, &drive)) << c.dos;
        EXPECT_EQ(got, host(c.host)) << c.dos;
        EXPECT_EQ(drive, 'A') << c.dos;
    }
}

TEST_F(ResolveTest, Failures) {
    put("file.txt");
    struct Case {
        const char* dos;
        drives::Fault fault;
    } cases[] = {
        {"A:\\NODIR\\X.TXT", drives::Fault::no_path},
        {"A:\\FILE.TXT\\X.TXT", drives::Fault::no_path},
        {"A:\\FILE.TXT\\", drives::Fault::no_path},
        {"A:\\NEW\\..\\FILE.TXT", drives::Fault::no_path},
        {"A:\\*.TXT", drives::Fault::bad_name},
        {"A:\\TOO.MANY.DOTS", drives::Fault::bad_name},
        {"Q:\\X.TXT", drives::Fault::no_drive},
        {"1:\\X.TXT", drives::Fault::no_drive},
    };
    for (const auto& c : cases) EXPECT_EQ(drives::resolve_path(c.dos).fault, c.fault) << c.dos;

    // A mapped drive whose host directory is missing is not ready, which differs from a letter
    // with no mapping, such as Q above.
    drives::map('B', host("missing"));
    EXPECT_EQ(drives::resolve_path("B:\\X.TXT").fault, drives::Fault::not_ready);
}

TEST_F(ResolveTest, LongDosNamesShortenedTo83) {
    std::string got;
    ASSERT_TRUE(drives::resolve("A:\\LONGFILENAME.TEXT", got));
    // Names are cut to eight and three characters: LONGFILENAME.TEXT becomes LONGFILE.TEX.
    EXPECT_EQ(got, host("LONGFILE.TEX"));
    mkdir("longdirn");
    put("longdirn/file.txt");
    // LONGDIRNAME is cut to LONGDIRN, which then matches longdirn without regard to case.
    ASSERT_TRUE(drives::resolve("A:\\LONGDIRNAME\\FILE.TXT", got));
    EXPECT_EQ(got, host("longdirn/file.txt"));
    drives::Resolved r = drives::resolve_path("A:\\LONGDIRNAME\\FILE.TXTX");
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.host, host("longdirn/file.txt"));
}

TEST_F(ResolveTest, ShiftJisNamesWithBackslashTrailBytes) {
    // 表 is 95 5C in Shift-JIS: its trail byte must not split the path.
    mkdir("表");
    // ソ is 83 5C, so the file name holds a backslash byte as well.
    put("表/ソフト.txt");
    std::string got;
    ASSERT_TRUE(drives::resolve(sj("A:\\表\\ソフト.TXT"), got));
    EXPECT_EQ(got, host("表/ソフト.txt"));
}

TEST_F(ResolveTest, AnyBytesStayInsideTheDrive) {
    mkdir("sub");
    // Byte 0 is left to the case after the loop. A byte in the lead range may take the backslash
    // after it as its trail byte, which changes where the path splits.
    for (int b = 1; b < 256; ++b) {
        for (const std::string& p : {std::string("A:\\SUB\\") + (char)b + "..\\..\\..",
                                     std::string("A:\\..\\") + (char)b,
                                     std::string("A:\\") + (char)b + "\\..\\..\\X",
                                     std::string("A:") + (char)b + "\\..\\.."}) {
            std::string got;
            // A path may be refused; only one that resolves must begin with the drive's root.
            if (drives::resolve(p, got)) {
                EXPECT_EQ(got.compare(0, root.size(), root), 0) << "byte " << b;
            }
        }
    }
    std::string got;
    const char with_nul[] = "A:\\SUB\0\\..\\..\\etc";
    // The explicit length keeps the inner NUL and drops the one that ends the literal. The path
    // counts only up to that NUL, which leaves A:\SUB.
    ASSERT_TRUE(drives::resolve(std::string(with_nul, sizeof with_nul - 1), got));
    EXPECT_EQ(got, host("sub"));
}

using DriveMapTest = DriveTest;

// usb lies inside the root of A, so the working directory is below both drives and the longer
// root, B, must win.
TEST_F(DriveMapTest, StartDriveIsTheLongestPrefixOfTheWorkingDirectory) {
    mkdir("usb");
    mkdir("usb/Work");
    mkdir("usb/Work/Deep");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    setenv("HARUMO_DRIVE_A", root.c_str(), 1);
    setenv("HARUMO_DRIVE_B", host("usb").c_str(), 1);
    ASSERT_EQ(chdir(host("usb/Work/Deep").c_str()), 0);
    drives::init_from_environment();
    // The working directory and the variables belong to the whole process. They are put back once
    // read, so the fixture's TearDown sets up the drives without them.
    ASSERT_EQ(chdir(old), 0);
    unsetenv("HARUMO_DRIVE_A");
    unsetenv("HARUMO_DRIVE_B");

    EXPECT_EQ(dos::current_drive(), 'B');
    EXPECT_EQ(dos::current_dir('B'), "\\WORK\\DEEP");
    EXPECT_EQ(dos::current_dir('A'), "\\");
    EXPECT_EQ(drives::host_root('C'), "/");  // C is the host's root when not set
    // The file need not exist for its path to be translated.
    EXPECT_EQ(drives::to_dos(host("usb/Work/Deep/x.txt")), "B:\\WORK\\DEEP\\X.TXT");
    EXPECT_EQ(drives::to_dos(host("usb")), "B:\\");
    EXPECT_EQ(drives::to_dos(host("other")), "A:\\OTHER");
}

TEST_F(DriveMapTest, EmptyVariableUnmapsDriveC) {
    setenv("HARUMO_DRIVE_C", "", 1);
    drives::init_from_environment();
    // Unset before TearDown reads the environment again, so the change does not reach later tests.
    unsetenv("HARUMO_DRIVE_C");
    EXPECT_FALSE(dos::drive_exists('C'));
}

}  // namespace
