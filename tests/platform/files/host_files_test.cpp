#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/time.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "platform/files/drive_fixture.h"
#include "platform/dos.h"

namespace {

std::string msg(const char* utf8) { return cp932::from_utf8(utf8); }

int open_fds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// ---- files ----

using FileTest = DriveTest;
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
    EXPECT_TRUE(dos::seek(h, -5, 2));
    char buf[16] = {};
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "WORLD");
    EXPECT_EQ(dos::read(h, buf, sizeof buf), 0);  // at the end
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
        ssize_t n = readlink(proc.c_str(), link, sizeof link);
        if (n <= 0 || std::string(link, (size_t)n) != host("R.TXT")) continue;
        ++found;
        EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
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
    tm.tm_isdst = -1;
    tv[0].tv_sec = tv[1].tv_sec = mktime(&tm);
    ASSERT_EQ(utimes(host("S.TXT").c_str(), tv), 0);

    int h = dos::open("A:\\S.TXT", dos::Mode::read);
    ASSERT_NE(h, dos::NO_HANDLE);
    uint32_t date = (2024 - 1980) << 9 | 3 << 5 | 15;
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
        ASSERT_LT(hs.size(), 1000u);
    }
    EXPECT_GE(hs.size(), 15u);
    EXPECT_FALSE(dos::io_error().empty());
    for (int h : hs) EXPECT_TRUE(dos::close(h));
    int h = dos::open("A:\\F.TXT", dos::Mode::read);
    EXPECT_NE(h, dos::NO_HANDLE);
    dos::close(h);
}

// ---- the I/O error text ----

TEST_F(FileTest, ReadOnlyFileByItsPermissionBits) {
    // The DOS read-only attribute: no write bit, whoever runs the program.
    put("RO.TXT", "keep");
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
        EXPECT_EQ(dos::io_error(), c.ok ? std::string() : denied) << c.what;
    }
    EXPECT_EQ(slurp("RO.TXT"), "keep");
    dos::FindEntry e;
    ASSERT_TRUE(dos::find_first("A:\\RO.TXT", 0, e));
    EXPECT_EQ(e.attr & 0x01, 0x01);
}

TEST_F(FileTest, ReplacementTakesThePlaceOnlyWhenCommitted) {
    put("OLD.DAT", "0123456789");
    ASSERT_EQ(chmod(host("OLD.DAT").c_str(), 0640), 0);
    ASSERT_EQ(symlink("OLD.DAT", host("LINK.DAT").c_str()), 0);

    // Kept contents: written over from the start, the rest stays.
    int h = dos::replace("A:\\LINK.DAT", true);
    ASSERT_NE(h, dos::NO_HANDLE);
    EXPECT_EQ(dos::write(h, "ab", 2), 2);
    EXPECT_EQ(slurp("OLD.DAT"), "0123456789") << "not before the commit";
    EXPECT_TRUE(dos::commit(h));
    EXPECT_EQ(slurp("OLD.DAT"), "ab23456789");
    struct stat sb;
    ASSERT_EQ(lstat(host("LINK.DAT").c_str(), &sb), 0);
    EXPECT_TRUE(S_ISLNK(sb.st_mode)) << "the link stays a link";
    ASSERT_EQ(stat(host("OLD.DAT").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 07777, 0640u);

    // Closed without a commit: the new contents are thrown away.
    h = dos::replace("A:\\OLD.DAT", false);
    ASSERT_NE(h, dos::NO_HANDLE);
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
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"LINK.DAT", "NEW.DAT", "OLD.DAT"})) << "no temporary file left";
}

using IoErrorTest = DriveTest;

TEST_F(IoErrorTest, TextOfTheLastOperation) {
    put("THERE.TXT");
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
        dos::set_io_error("stale");
        bool ok = c.op();
        EXPECT_EQ(ok, *c.text == 0) << c.what;
        EXPECT_EQ(dos::io_error(), msg(c.text)) << c.what;
    }
}

TEST_F(IoErrorTest, AccessDenied) {
    put("SECRET.TXT");
    chmod(host("SECRET.TXT").c_str(), 0);
    std::string got = as_plain_user([] {
        if (dos::open("A:\\SECRET.TXT", dos::Mode::read) != dos::NO_HANDLE) return std::string("opened");
        return dos::io_error();
    });
    EXPECT_EQ(got, msg("アクセスが拒否されました"));
}

// ---- drives, critical errors ----

struct Critical {
    int code, drive;
};
std::vector<Critical> criticals;
void record(int code, int drive) { criticals.push_back({code, drive}); }
void thrower(int code, int drive) {
    record(code, drive);
    throw std::runtime_error("disk error");
}

class CriticalTest : public DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        criticals.clear();
        dos::set_critical_handler(record);
    }
};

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
        criticals.clear();
        bool ok = c.op();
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
    EXPECT_FALSE(host_exists("ro/$D$D$D$D"));
    EXPECT_TRUE(host_exists("ro/OLD.TXT"));
}

TEST_F(CriticalTest, DriveGoneWhileAFileIsOpen) {
    mkdir("usb");
    drives::map('B', host("usb"));
    int h = dos::create("B:\\LOG.TXT");
    ASSERT_NE(h, dos::NO_HANDLE);
    ASSERT_EQ(rename(host("usb").c_str(), host("away").c_str()), 0);
    EXPECT_EQ(dos::write(h, "x", 1), -1);
    ASSERT_EQ(criticals.size(), 1u);
    EXPECT_EQ(criticals[0].code, 2);
    EXPECT_EQ(criticals[0].drive, 1);
    EXPECT_TRUE(dos::close(h));  // the handle can still be given back
}

TEST_F(CriticalTest, HandlerThatThrowsLeavesNothingBehind) {
    dos::set_critical_handler(thrower);
    drives::map('B', host("missing"));
    mkdir("ro");
    drives::map('D', host("ro"));
    drives::set_write_protected('D', true);
    int before = open_fds();
    EXPECT_THROW(dos::create("D:\\X.TXT"), std::runtime_error);
    EXPECT_THROW(dos::open("B:\\X.TXT", dos::Mode::read), std::runtime_error);
    dos::FindEntry e;
    ASSERT_TRUE(dos::find_first("A:\\*.*", dos::ATTR_DIRECTORY, e));
    EXPECT_THROW(dos::find_first("B:\\*.*", 0, e), std::runtime_error);
    EXPECT_FALSE(dos::find_next(e));  // the old search is over
    EXPECT_EQ(open_fds(), before);
    EXPECT_EQ(criticals.size(), 3u);
    EXPECT_FALSE(host_exists("ro/X.TXT"));
}

// ---- current drive and directories ----

using DirTest = DriveTest;

TEST_F(DirTest, ChangeDirPerDrive) {
    mkdir("Chat");
    mkdir("Chat/Log");
    mkdir("a very long directory");
    put("FILE.TXT");
    std::string broot = host("Chat");
    drives::map('B', broot);

    struct Step {
        const char* path;
        bool ok;
        const char* dir_a;  // current directories afterwards
        const char* dir_b;
    } steps[] = {
        {"A:\\CHAT", true, "\\CHAT", "\\"},
        {"log", true, "\\CHAT\\LOG", "\\"},  // relative, on the current drive
        {"..", true, "\\CHAT", "\\"},
        {"A:\\", true, "\\", "\\"},
        {"..", true, "\\", "\\"},  // never above the root
        {"A:\\..\\..\\CHAT\\LOG\\", true, "\\CHAT\\LOG", "\\"},
        {"B:LOG", true, "\\CHAT\\LOG", "\\LOG"},  // another drive's own directory
        {"B:..", true, "\\CHAT\\LOG", "\\"},
        {"A:\\FILE.TXT", false, "\\CHAT\\LOG", "\\"},
        {"A:\\NOPE", false, "\\CHAT\\LOG", "\\"},
        {"Q:\\", false, "\\CHAT\\LOG", "\\"},
        {"A:\\A VERY LONG DIRECTORY", true, "\\AVER~WQ9", "\\"},
        {"A:\\AVER~WQ9\\.", true, "\\AVER~WQ9", "\\"},
        {"A:.", true, "\\AVER~WQ9", "\\"},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(dos::change_dir(s.path), s.ok) << s.path;
        EXPECT_EQ(dos::current_dir('A'), s.dir_a) << s.path;
        EXPECT_EQ(dos::current_dir('b'), s.dir_b) << s.path;
        EXPECT_EQ(dos::current_drive(), 'A') << s.path;
    }

    // Files are found through the current directory of their drive.
    ASSERT_TRUE(dos::change_dir("A:\\CHAT"));
    put("Chat/Log/today.txt", "t");
    EXPECT_TRUE(dos::exists("LOG\\TODAY.TXT"));
    EXPECT_TRUE(dos::exists("B:LOG\\TODAY.TXT"));
    EXPECT_TRUE(dos::change_dir("B:\\LOG"));
    EXPECT_TRUE(dos::exists("B:TODAY.TXT"));
}

TEST_F(DirTest, SetDrive) {
    drives::map('B', root);
    EXPECT_TRUE(dos::set_drive('b'));
    EXPECT_EQ(dos::current_drive(), 'B');
    EXPECT_FALSE(dos::set_drive('Q'));
    EXPECT_EQ(dos::current_drive(), 'B');
    EXPECT_FALSE(dos::set_drive('1'));
    drives::map('E', host("missing"));
    EXPECT_TRUE(dos::set_drive('E'));  // a drive that is not ready can be selected
    EXPECT_EQ(dos::current_drive(), 'E');
}

TEST_F(DirTest, DirectoryCheckByReadingBack) {
    // How the program decides that a directory exists: change to it and
    // compare what is read back with the upper-cased target.
    mkdir("logs");
    mkdir("logs/old");
    ASSERT_TRUE(dos::change_dir("A:\\logs\\Old\\"));
    EXPECT_EQ(dos::current_dir('A'), "\\LOGS\\OLD");
}

// ---- directory search ----

using FindTest = DriveTest;

std::vector<std::string> find_all(const std::string& pattern, uint8_t attrs,
                                  std::vector<uint8_t>* attr_out = nullptr) {
    std::vector<std::string> out;
    dos::FindEntry e;
    for (bool ok = dos::find_first(pattern, attrs, e); ok; ok = dos::find_next(e)) {
        out.push_back(e.name);
        if (attr_out) attr_out->push_back(e.attr);
    }
    return out;
}

TEST_F(FindTest, OrderAttributesAndPatterns) {
    put("b.txt");
    put("A.TXT");
    put("c.dat");
    put("NOEXT");
    put(".hidden");
    mkdir("SUB");
    put("SUB/X.TXT");
    mkfifo(host("PIPE").c_str(), 0644);

    using V = std::vector<std::string>;
    const uint8_t D = dos::ATTR_DIRECTORY, H = dos::ATTR_HIDDEN, S = dos::ATTR_SYSTEM;
    struct Case {
        const char* pattern;
        uint8_t attrs;
        V names;
    } cases[] = {
        {"A:\\*.*", 0, V{"A.TXT", "B.TXT", "C.DAT", "NOEXT"}},
        {"A:\\*.*", D, V{"A.TXT", "B.TXT", "C.DAT", "NOEXT", "SUB"}},
        {"A:\\*.*", D | H | S, V{"A.TXT", "B.TXT", "C.DAT", "HIDD~879", "NOEXT", "PIPE", "SUB"}},
        {"A:\\*.TXT", D, V{"A.TXT", "B.TXT"}},
        {"*.txt", 0, V{"A.TXT", "B.TXT"}},
        {"A:\\?.*", 0, V{"A.TXT", "B.TXT", "C.DAT"}},
        {"A:\\*", D, V{"NOEXT", "SUB"}},  // no extension asked for
        {"A:\\NO*.*", 0, V{"NOEXT"}},
        {"A:\\B.TXT", 0, V{"B.TXT"}},
        {"A:\\????????.???", 0, V{"A.TXT", "B.TXT", "C.DAT", "NOEXT"}},
        {"A:\\SUB\\*.*", D, V{".", "..", "X.TXT"}},
        {"A:\\SUB\\*.*", 0, V{"X.TXT"}},
        {"A:\\SUB\\*.TXT", D, V{"X.TXT"}},
        {"A:\\*.XYZ", D, V{}},
        {"A:\\NODIR\\*.*", D, V{}},
    };
    for (const auto& c : cases) EXPECT_EQ(find_all(c.pattern, c.attrs), c.names) << c.pattern << " " << (int)c.attrs;

    std::vector<uint8_t> attrs;
    find_all("A:\\SUB\\*.*", D, &attrs);
    EXPECT_EQ(attrs, (std::vector<uint8_t>{D, D, 0}));
    attrs.clear();
    V names = find_all("A:\\*.*", D | H | S, &attrs);
    for (size_t i = 0; i < names.size(); ++i) {
        uint8_t want = names[i] == "SUB" ? D : names[i] == "HIDD~879" ? H : names[i] == "PIPE" ? S : 0;
        EXPECT_EQ(attrs[i] & (D | H | S), want) << names[i];
    }
}

TEST_F(FindTest, ResultTextsAndEnd) {
    put("ONE.TXT", "12345");
    dos::FindEntry e;
    ASSERT_TRUE(dos::find_first("A:\\*.*", 0, e));
    EXPECT_EQ(e.name, "ONE.TXT");
    EXPECT_EQ(e.size, 5);
    EXPECT_TRUE(dos::io_error().empty());
    EXPECT_FALSE(dos::find_next(e));
    EXPECT_FALSE(dos::io_error().empty());
    EXPECT_FALSE(dos::find_first("A:\\*.NO", 0, e));
    EXPECT_EQ(dos::io_error(), msg("ファイルが有りません"));
}

TEST_F(FindTest, ListedNamesOpen) {
    put("Some Long Name.text", "long");
    put("日本語.txt", "jp");
    put("表示.txt", "5c");
    std::vector<std::string> names = find_all("A:\\*.*", 0);
    ASSERT_EQ(names.size(), 3u);
    std::vector<std::string> contents;
    for (const auto& n : names) {
        EXPECT_TRUE(drives::valid_83(n)) << n;
        int h = dos::open("A:\\" + n, dos::Mode::read);
        ASSERT_NE(h, dos::NO_HANDLE) << n;
        char buf[8];
        int got = dos::read(h, buf, sizeof buf);
        contents.emplace_back(buf, got > 0 ? got : 0);
        dos::close(h);
    }
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"5c", "jp", "long"}));
    EXPECT_NE(std::find(names.begin(), names.end(), sj("日本語.TXT")), names.end());
}

}  // namespace
