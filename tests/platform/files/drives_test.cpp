#include "platform/files/drives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/files/drive_fixture.h"

namespace {

using ResolveTest = DriveTest;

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

    drives::map('B', host("missing"));
    EXPECT_EQ(drives::resolve_path("B:\\X.TXT").fault, drives::Fault::not_ready);
}

TEST_F(ResolveTest, LongDosNamesShortenedTo83) {
    std::string got;
    ASSERT_TRUE(drives::resolve("A:\\LONGFILENAME.TEXT", got));
    EXPECT_EQ(got, host("LONGFILE.TEX"));
    mkdir("longdirn");
    put("longdirn/file.txt");
    ASSERT_TRUE(drives::resolve("A:\\LONGDIRNAME\\FILE.TXT", got));
    EXPECT_EQ(got, host("longdirn/file.txt"));
    drives::Resolved r = drives::resolve_path("A:\\LONGDIRNAME\\FILE.TXTX");
    EXPECT_TRUE(r.exists);
    EXPECT_EQ(r.host, host("longdirn/file.txt"));
}

TEST_F(ResolveTest, ShiftJisNamesWithBackslashTrailBytes) {
    // 表 is 95 5C in Shift-JIS: its trail byte must not split the path.
    mkdir("表");
    put("表/ソフト.txt");
    std::string got;
    ASSERT_TRUE(drives::resolve(sj("A:\\表\\ソフト.TXT"), got));
    EXPECT_EQ(got, host("表/ソフト.txt"));
}

TEST_F(ResolveTest, AnyBytesStayInsideTheDrive) {
    mkdir("sub");
    for (int b = 1; b < 256; ++b) {
        for (const std::string& p : {std::string("A:\\SUB\\") + (char)b + "..\\..\\..",
                                     std::string("A:\\..\\") + (char)b,
                                     std::string("A:\\") + (char)b + "\\..\\..\\X",
                                     std::string("A:") + (char)b + "\\..\\.."}) {
            std::string got;
            if (drives::resolve(p, got)) {
                EXPECT_EQ(got.compare(0, root.size(), root), 0) << "byte " << b;
            }
        }
    }
    std::string got;
    const char with_nul[] = "A:\\SUB\0\\..\\..\\etc";
    ASSERT_TRUE(drives::resolve(std::string(with_nul, sizeof with_nul - 1), got));
    EXPECT_EQ(got, host("sub"));
}

TEST(Names, Valid83) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"CHAT.ENV", true},    {"chat.env", true},    {"ABCDEFGH.IJK", true}, {"$D$D$D$D", true},
        {"ABCDEFGHI", false},  {"A.BCDE", false},     {".PROFILE", false},    {"A.B.C", false},
        {"A B.TXT", false},    {"A+B", false},        {"NAME.", false},       {"", false},
        {".", false},          {"..", false},         {"A*", false},          {"A\\B", false},
    };
    for (const auto& c : cases) EXPECT_EQ(drives::valid_83(c.name), c.valid) << c.name;
    // A double-byte character counts two bytes; its trail byte is no backslash.
    EXPECT_TRUE(drives::valid_83(cp932::from_utf8("日本語表.TXT")));
    EXPECT_FALSE(drives::valid_83(cp932::from_utf8("日本語表記.TXT")));
}

TEST(Names, UpperLeavesTrailBytes) {
    // ャ is 83 61: its trail byte is a lower-case "a" that must stay.
    EXPECT_EQ(drives::upper(cp932::from_utf8("ャabc.txt")), cp932::from_utf8("ャABC.TXT"));
}

using AliasTest = DriveTest;

std::vector<std::pair<std::string, std::string>> listing(const std::string& dir) {
    std::vector<drives::Name> names;
    EXPECT_TRUE(drives::list_names(dir, names));
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& n : names) out.emplace_back(n.host, n.dos);
    return out;
}

std::string alias_in(const std::string& dir, const std::string& host) {
    for (const auto& [h, d] : listing(dir))
        if (h == host) return d;
    return {};
}

// The aliases are stored in the settings (a log directory) and must mean the
// same directory in later runs and later versions: they are pinned here.
TEST_F(AliasTest, LongAndUnconvertibleNamesGetAliasesFromTheirOwnName) {
    put("longnamed.txt", "1");
    put("longnamee.txt", "2");
    put(".profile", "3");
    put("emoji\xF0\x9F\x98\x80.txt", "4");
    put("short.txt", "5");
    put("LONGNA~1.TXT", "6");  // a real 8.3 name keeps it
    put("日本語の長いファイル名.txt", "7");
    mkdir("Long Folder A");

    std::vector<std::pair<std::string, std::string>> want = {
        {".profile", "PROF~W6A"},
        {"emoji\xF0\x9F\x98\x80.txt", "EMOJ~MD2.TXT"},
        {"LONGNA~1.TXT", "LONGNA~1.TXT"},
        {"longnamed.txt", "LONG~YW2.TXT"},
        {"longnamee.txt", "LONG~AN5.TXT"},
        {"Long Folder A", "LONG~BFI"},
        {"short.txt", "SHORT.TXT"},
        {"日本語の長いファイル名.txt", cp932::from_utf8("日本~P0V.TXT")},
    };
    std::sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.second < b.second; });
    EXPECT_EQ(listing(root), want);

    // An alias opens its own file.
    for (const auto& [h, d] : want) {
        std::string p;
        ASSERT_TRUE(drives::resolve("A:\\" + d, p)) << d;
        EXPECT_EQ(p, host(h)) << d;
    }
}

TEST_F(AliasTest, AnAliasHoldsStillWhileNamesComeAndGoBesideIt) {
    mkdir("longdirectory-m");
    put("longdirectory-m/NOTE.TXT", "m");
    ASSERT_TRUE(dos::change_dir("A:\\LONG~874"));
    const std::string held = alias_in(root, "longdirectory-m");
    EXPECT_EQ(held, "LONG~874");

    // Names that sort before it, and one with the same stem, arrive; one
    // goes again.
    for (const char* n : {"longdirectory-a", "long", "a long name", "longdirectory-0"}) mkdir(n);
    EXPECT_EQ(alias_in(root, "longdirectory-m"), held);
    std::filesystem::remove(host("longdirectory-0"));
    EXPECT_EQ(alias_in(root, "longdirectory-m"), held);
    EXPECT_EQ(dos::current_dir('A'), "\\LONG~874");
    std::string p;
    ASSERT_TRUE(drives::resolve("NOTE.TXT", p));
    EXPECT_EQ(p, host("longdirectory-m/NOTE.TXT"));

    // The next run, with all of them there from the start, calls it alike.
    drives::init_from_environment();
    drives::map('A', root);
    EXPECT_EQ(alias_in(root, "longdirectory-m"), held);
}

TEST_F(AliasTest, TheNameHandedOutFirstKeepsItForTheRun) {
    // Two host names whose aliases would be the same.
    mkdir("longfolder-518");
    const std::string first = alias_in(root, "longfolder-518");
    EXPECT_EQ(first, "LONG~NVC");
    mkdir("longfolder-1306");  // sorts first, so a fresh run gives it LONG~NVC
    EXPECT_EQ(alias_in(root, "longfolder-518"), first);
    const std::string second = alias_in(root, "longfolder-1306");
    EXPECT_NE(second, first);
    EXPECT_EQ(second.substr(0, 5), "LONG~");

    // Likewise names equal but for case: the one seen first keeps the name.
    put("Data.txt", "lower");
    std::string p;
    ASSERT_TRUE(drives::resolve("A:\\DATA.TXT", p));
    EXPECT_EQ(p, host("Data.txt"));
    put("DATA.TXT", "upper");
    ASSERT_TRUE(drives::resolve("A:\\DATA.TXT", p));
    EXPECT_EQ(p, host("Data.txt"));
    EXPECT_EQ(alias_in(root, "Data.txt"), "DATA.TXT");
    EXPECT_EQ(alias_in(root, "DATA.TXT").substr(0, 5), "DATA~");

    // A fresh run with both there: the order of the host names decides.
    drives::init_from_environment();
    drives::map('A', root);
    EXPECT_EQ(alias_in(root, "longfolder-1306"), first);
    EXPECT_EQ(alias_in(root, "DATA.TXT"), "DATA.TXT");
    EXPECT_EQ(alias_in(root, "Data.txt").substr(0, 5), "DATA~");
}

using DriveMapTest = DriveTest;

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
    ASSERT_EQ(chdir(old), 0);
    unsetenv("HARUMO_DRIVE_A");
    unsetenv("HARUMO_DRIVE_B");

    EXPECT_EQ(dos::current_drive(), 'B');
    EXPECT_EQ(dos::current_dir('B'), "\\WORK\\DEEP");
    EXPECT_EQ(dos::current_dir('A'), "\\");
    EXPECT_EQ(drives::host_root('C'), "/");  // C is the host's root when not set
    EXPECT_EQ(drives::to_dos(host("usb/Work/Deep/x.txt")), "B:\\WORK\\DEEP\\X.TXT");
    EXPECT_EQ(drives::to_dos(host("usb")), "B:\\");
    EXPECT_EQ(drives::to_dos(host("other")), "A:\\OTHER");
}

TEST_F(DriveMapTest, EmptyVariableUnmapsDriveC) {
    setenv("HARUMO_DRIVE_C", "", 1);
    drives::init_from_environment();
    unsetenv("HARUMO_DRIVE_C");
    EXPECT_FALSE(dos::drive_exists('C'));
}

}  // namespace
