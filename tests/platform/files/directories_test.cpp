/*
 * Checks the current drive, the current directories and the directory search of the dos layer.
 * Host files are made with the fixture's put and mkdir below the scratch directory mapped as drive
 * A, then reached through DOS names, which come back upper-cased and shortened to 8.3. The dos
 * layer keeps the current drive, a directory for each drive and the last error text between calls,
 * so the order of calls within a test matters. The search tests go from find_first to find_next
 * with one FindEntry that carries the search along.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files/drive_fixture.h"
#include "platform/dos.h"

namespace {

std::string msg(const char* utf8) { return cp932::from_utf8(utf8); }

// ---- current drive and directories ----

using DirTest = DriveTest;

TEST_F(DirTest, ChangeDirPerDrive) {
    mkdir("Chat");
    mkdir("Chat/Log");
    mkdir("a very long directory");
    put("FILE.TXT");
    std::string broot = host("Chat");
    drives::map('B', broot);

    // The steps run in order and each expects the directories its predecessors left: "log" works
    // only because the row before moved A to \CHAT. A row that fails must leave both directories
    // unchanged. The long directory reads back as \AVER~WQ9, and that short form is accepted as a
    // path too.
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
        // Changing the directory of B, as "B:LOG" does, must not make B the current drive.
        EXPECT_EQ(dos::current_drive(), 'A') << s.path;
    }

    // Files are found through the current directory of their drive.
    ASSERT_TRUE(dos::change_dir("A:\\CHAT"));
    // Both names below reach this file: A is in \CHAT, so LOG\TODAY.TXT is Chat/Log/today.txt, and
    // B is at its root, which is Chat itself.
    put("Chat/Log/today.txt", "t");
    EXPECT_TRUE(dos::exists("LOG\\TODAY.TXT"));
    EXPECT_TRUE(dos::exists("B:LOG\\TODAY.TXT"));
    // With B now in \LOG, "B:TODAY.TXT" without a backslash after the colon is looked up there.
    EXPECT_TRUE(dos::change_dir("B:\\LOG"));
    EXPECT_TRUE(dos::exists("B:TODAY.TXT"));
}

TEST_F(DirTest, SetDrive) {
    drives::map('B', root);
    EXPECT_TRUE(dos::set_drive('b'));
    EXPECT_EQ(dos::current_drive(), 'B');
    // A refused letter leaves the current drive as it was, here B.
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
    // Mixed case and a trailing backslash go in; what is read back is upper-cased and has no
    // trailing backslash.
    ASSERT_TRUE(dos::change_dir("A:\\logs\\Old\\"));
    EXPECT_EQ(dos::current_dir('A'), "\\LOGS\\OLD");
}

// ---- directory search ----

using FindTest = DriveTest;

// Collects the names of one whole search in the order found. attr_out grows in step with the
// result, so entry i belongs to name i, provided the caller passes it empty. No match gives an
// empty list.
std::vector<std::string> find_all(const std::string& pattern, uint8_t attrs,
                                  std::vector<uint8_t>* attr_out = nullptr) {
    std::vector<std::string> out;
    dos::FindEntry e;
    // The pattern and attributes go only to find_first; find_next continues from what e holds.
    for (bool ok = dos::find_first(pattern, attrs, e); ok; ok = dos::find_next(e)) {
        out.push_back(e.name);
        if (attr_out) attr_out->push_back(e.attr);
    }
    return out;
}

// The files are created out of order, while the expected lists are sorted by DOS name.
TEST_F(FindTest, OrderAttributesAndPatterns) {
    put("b.txt");
    put("A.TXT");
    put("c.dat");
    put("NOEXT");
    put(".hidden");
    mkdir("SUB");
    put("SUB/X.TXT");
    // A pipe is neither a plain file nor a directory; it is listed only when system entries are
    // asked for.
    mkfifo(host("PIPE").c_str(), 0644);

    using V = std::vector<std::string>;
    const uint8_t D = dos::ATTR_DIRECTORY, H = dos::ATTR_HIDDEN, S = dos::ATTR_SYSTEM;
    // Attributes widen a search and do not narrow it: with D the plain files still appear beside
    // SUB. The entries "." and ".." come only in a subdirectory and only with D. "?.*" takes
    // one-character base names, so NOEXT is left out.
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
        // Only the three bits under test are compared; others may be set.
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
    // The end of a search is reported like a failure: false, and an error text where the
    // successful find had left none.
    EXPECT_FALSE(dos::find_next(e));
    EXPECT_FALSE(dos::io_error().empty());
    EXPECT_FALSE(dos::find_first("A:\\*.NO", 0, e));
    EXPECT_EQ(dos::io_error(), msg("ファイルが有りません"));
}

// A name from the search must be valid 8.3 and must open the file it stands for, also when it was
// shortened or has 5Ch as a trail byte.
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
        // A negative count would turn into a huge length, so it is taken as empty text.
        contents.emplace_back(buf, got > 0 ? got : 0);
        dos::close(h);
    }
    // Sorted because the order of the shortened names is not what this test is about.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"5c", "jp", "long"}));
    // Three double-byte characters are six bytes and fit in eight, so only the extension changes,
    // to upper case.
    EXPECT_NE(std::find(names.begin(), names.end(), sj("日本語.TXT")), names.end());
}

}  // namespace
