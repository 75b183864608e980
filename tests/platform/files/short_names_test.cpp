// The DOS names of host entries: 8.3 names, aliases, and names that hold
// for the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/drive_fixture.h"
#include "platform/files/drives.h"

namespace {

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

}  // namespace
