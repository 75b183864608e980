// The settings directory: one that cannot be written is said at the start
// and the end that cannot save is no success; one the program cannot use at
// all ends it at once, naming the directory and why.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "e2e/harness.h"
#include "e2e/process.h"

namespace e2e {
namespace {

using SettingsDirectory = ProgramTest;

// Read-only (for root too: a directory with no write permission bit counts
// as read-only for everybody).
TEST_F(SettingsDirectory, ReadOnlyIsSaidAtTheStartAndTheEndFails) {
    Launch how;
    how.program_dir = "PROG";
    std::string env_before;
    how.before_start = [&](const std::string&) {
        env_before = drive().read("PROG/CHAT.ENV").value_or("");
        ::chmod(drive().path("PROG").c_str(), 0555);
    };
    ASSERT_TRUE(launch(how));
    const std::string box = "環境ディレクトリ(" + drive().path("PROG") + ")に書き込めません";
    EXPECT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(box) > 0; }, "the box \"" + box + "\""));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 1) << "a run whose settings were lost ended as a success";
    ::chmod(drive().path("PROG").c_str(), 0755);
    ASSERT_FALSE(env_before.empty());
    EXPECT_EQ(drive().read("PROG/CHAT.ENV").value_or(""), env_before) << "CHAT.ENV changed";
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(drive().path("PROG"))) names.insert(e.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"CHAT.ENV", "CHAT3.HLP", "CHAT3.KEY", "harumo"}))
        << "something was left in the directory";
}

// Directories the program cannot use at all, as a plain user (permission
// bits do not stop root).
struct Refusal {
    const char* name;
    std::string dir;      // /E's path; {drive}: the drive directory
    std::string message;  // shown in the pane; {drive} as above
};

const Refusal kRefusals[] = {
    {"Unreadable", "C:\\SHUT", "環境ディレクトリ({drive}/SHUT)が読めません"},
    {"NotADirectory", "C:\\AFILE", "環境ディレクトリ({drive}/AFILE)はディレクトリではありません"},
    {"Relative", "relative/dir", "環境ディレクトリ(relative/dir)は絶対パスではありません"},
    {"Missing", "C:\\NOWHERE", "環境ディレクトリ({drive}/NOWHERE)がありません"},
};

void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }

class SettingsDirectoryRefused : public ProgramTest, public ::testing::WithParamInterface<Refusal> {};

std::string with_drive(std::string s, const std::string& drive) {
    const size_t at = s.find("{drive}");
    if (at != std::string::npos) s.replace(at, 7, drive);
    return s;
}

TEST_P(SettingsDirectoryRefused, NamesTheDirectoryAndWhy) {
    const Refusal& r = GetParam();
    const struct passwd* pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    ASSERT_EQ(::mkdir(drive().path("SHUT").c_str(), 0700), 0);
    ASSERT_TRUE(drive().write("AFILE", "x"));
    ::chmod(drive().dir().c_str(), 0755);  // the user reaches the program through it
    Launch how;
    how.line = LineKind::shared;
    how.user = "nobody";
    how.arguments = "/E " + shell_quote(r.dir);
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_ended());
    EXPECT_EQ(exit_status(), 1);
    const std::string message = with_drive(r.message, drive().dir());
    EXPECT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(message) > 0; }, "\"" + message + "\""));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsDirectoryRefused, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace e2e
