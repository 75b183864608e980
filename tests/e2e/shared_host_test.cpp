// The program on a host it shares with others: directories that come and go
// beside its own, a second program on the same settings, a disk that fills.
#include <fcntl.h>
#include <pwd.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/process.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The files directly in a host directory.
std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (!e.is_directory()) out.push_back(e.path().filename().string());
    return out;
}

using SharedHost = ProgramTest;

TEST_F(SharedHost, ProgramDirectoryHoldsStillWhileSiblingsAppear) {
    Launch run;
    run.env.reset();  // a first run: the log goes into the program's directory
    run.program_dir = "longdirectory-m";
    ASSERT_TRUE(launch(run));
    ASSERT_TRUE(wait_started());

    // Names that sort before it and share its stem, one a DOS name of the
    // old numbered form.
    const std::vector<std::string> siblings = {"longdirectory-a", "longdirectory-0", "long dir", "LONGDI~1"};
    for (const auto& s : siblings) ASSERT_EQ(::mkdir(drive().path(s).c_str(), 0755), 0) << s;
    host().command("say 花子 first run");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("first run") > 0; }, "the remark"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);

    auto file = EnvRecord::read_file(drive().path("longdirectory-m/CHAT.ENV"));
    ASSERT_TRUE(file) << "no CHAT.ENV in the program's directory";
    ASSERT_EQ(file->size(), EnvRecord::kSize);
    EnvRecord rec = EnvRecord::from_bytes(*file);
    EXPECT_EQ(rec.text(env_offset::kLogPath, 80), "C:\\LONG~874\\");
    const std::string log = "longdirectory-m/" + todays_log();
    EXPECT_EQ(count(drive().read(log).value_or(""), "first run"), 1u);
    for (const auto& s : siblings) EXPECT_EQ(files_in(drive().path(s)), std::vector<std::string>{}) << s;

    // The next run, with the siblings there from its start, names the same
    // directory by the log path it stored.
    drive().remove("exit.status");
    Launch again;
    again.env.reset();  // the file of the first run stays
    again.program_dir = "longdirectory-m";
    ASSERT_TRUE(launch(again));
    ASSERT_TRUE(wait_started());
    host().command("say 花子 second run");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("second run") > 0; }, "the remark"));
    ASSERT_TRUE(exit_through_menu());
    const std::string both = drive().read(log).value_or("");
    EXPECT_EQ(count(both, "first run"), 1u);
    EXPECT_EQ(count(both, "second run"), 1u);
    for (const auto& s : siblings) EXPECT_EQ(files_in(drive().path(s)), std::vector<std::string>{}) << s;
}

TEST_F(SharedHost, OtherProgramsDirectoriesComingAndGoingInTheTemporaryDirectory) {
    Launch run;
    run.env.reset();
    run.program_dir = "harumo-run-7f3a2b";
    ASSERT_TRUE(launch(run));
    ASSERT_TRUE(wait_started());

    // Other programs' harumo-* directories, made and removed all the time;
    // one that the program wrote into cannot be removed and stays.
    std::atomic<bool> stop{false};
    std::thread churn([&] {
        std::vector<std::string> made;
        for (unsigned n = 0; !stop; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "harumo-%06x", (n * 2654435761u) >> 8);
            made.push_back(drive().path(name));
            ::mkdir(made.back().c_str(), 0755);
            if (made.size() > 8) {
                ::rmdir(made.front().c_str());
                made.erase(made.begin());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (const auto& p : made) ::rmdir(p.c_str());
    });
    for (int i = 1; i <= 5; ++i) {
        host().command("say 花子 line " + std::to_string(i));
        const std::string want = "line " + std::to_string(i);
        EXPECT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(want) > 0; }, want));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(exit_through_menu());
    stop = true;
    churn.join();
    EXPECT_EQ(exit_status(), 0);

    const std::string own = drive().path("harumo-run-7f3a2b");
    EXPECT_TRUE(fs::exists(own + "/CHAT.ENV"));
    const std::string log = drive().read("harumo-run-7f3a2b/" + todays_log()).value_or("");
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(count(log, "line " + std::to_string(i)), 1u) << log;
    for (const auto& e : fs::directory_iterator(drive().dir()))
        if (e.is_directory() && e.path() != own) {
            EXPECT_EQ(files_in(e.path().string()), std::vector<std::string>{}) << e.path();
        }
}

// Whether the menu item holding text is the selected (reversed) one.
bool selected(const ScreenGrid& g, const std::string& text) {
    int row = g.find_row(text);
    for (int col = 1; row > 0 && col <= 80; ++col)
        if (g.text_at(row, col, text) == text) return g.at(row, col).reverse;
    return false;
}

TEST_F(SharedHost, BrowserOpensTheFileOfTheDirectoryItListsWhenAnotherAppears) {
    Launch run;
    run.program_dir = "prog";  // where the browser starts
    ASSERT_EQ(::mkdir(drive().path("prog").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(drive().path("prog/Long Folder B").c_str(), 0755), 0);
    ASSERT_TRUE(drive().write("prog/Long Folder B/NOTE.TXT", "the note of folder B\r\n"));
    ASSERT_TRUE(launch(run));
    ASSERT_TRUE(wait_started());

    // The browser (F11): ドライブ切り換え, ".", "..", CHAT.ENV, CHAT3.HLP,
    // CHAT3.KEY, HARUMO, then Folder B under its alias.
    pane().send_keys("F11");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("HARUMO") > 0; }, "the browser"));
    for (int i = 0; i < 7; ++i) pane().send_keys("Down");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return selected(g, "LONG"); }, "Folder B chosen"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("NOTE     TXT") > 0; }, "Folder B listed"));

    // Folder A, which sorts first, appears while the list is open.
    ASSERT_EQ(::mkdir(drive().path("prog/Long Folder A").c_str(), 0755), 0);
    ASSERT_TRUE(drive().write("prog/Long Folder A/NOTE.TXT", "the note of folder A\r\n"));

    // ドライブ切り換え, ".", "..", then the note.
    for (int i = 0; i < 3; ++i) pane().send_keys("Down");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return selected(g, "NOTE     TXT"); }, "the note chosen"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("the note of folder") > 0; }, "the file view"));
    ScreenGrid g = screen();
    EXPECT_GT(g.find_row("the note of folder B"), 0);
    EXPECT_EQ(g.find_row("the note of folder A"), 0);
}

TEST_F(SharedHost, SecondProgramOnTheSameSettingsIsRefused) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    host().command("say 花子 before the second");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("before the second") > 0; }, "the remark"));
    const auto env_before = drive().read("CHAT.ENV");

    // The second program, in a pane of its own, on the same directory: by
    // its own name, and as drive D.
    const std::string dir = drive().dir();
    std::string script = "cd " + shell_quote(dir) + " || exit 1\n";
    script += "export HARUMO_DRIVE_C=" + shell_quote(dir) + " HARUMO_DRIVE_D=" + shell_quote(dir) +
              " HARUMO_LOCK_DIR=" + shell_quote(dir) + " HARUMO_PORT0=/dev/null\n";
    script += "./harumo; echo $? > second.status\n";
    script += "./harumo /E D:\\\\; echo $? >> second.status\n";
    script += "exec sleep 300\n";
    ASSERT_TRUE(drive().write("second.sh", script));
    // Not the directory of the second: it removes nothing there.
    ASSERT_TRUE(drive().write(".CHAT.ENV.q1w2e3", "the first's save under way"));
    TmuxPane second;
    std::string error;
    ASSERT_TRUE(second.start("exec sh ./second.sh", dir, drive().path("second.out"), &error)) << error;
    ASSERT_TRUE(wait_until([&] { return count(drive().read("second.status").value_or(""), "\n") == 2; }, 10s))
        << second.capture().row_text(1);
    EXPECT_EQ(drive().read("second.status").value_or(""), "1\n1\n");
    ScreenGrid g2 = second.capture();
    EXPECT_GT(g2.find_row("環境ディレクトリ(D:\\ = " + dir + ")は他のハルモが使用中です"), 0) << g2.dump();
    EXPECT_TRUE(drive().exists(".CHAT.ENV.q1w2e3"));

    // The first goes on as before, and its files are its own.
    host().command("say 花子 after the second");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("after the second") > 0; }, "the remark"));
    EXPECT_EQ(drive().read("CHAT.ENV"), env_before);
    ASSERT_TRUE(exit_through_menu());
    const std::string log = drive().read(todays_log()).value_or("");
    EXPECT_EQ(count(log, "+--"), 1u) << "one start mark: " << log;
    EXPECT_EQ(count(log, "before the second"), 1u);
    EXPECT_EQ(count(log, "after the second"), 1u);
}

// Two programs with settings of their own and one log directory write the
// same day log, their lines interleaved. Whichever opens it first, and
// whether or not it was there before, every line of both, and each run's
// start and end marks, stay in it whole.
TEST_F(SharedHost, TwoProgramsAppendToOneDayLog) {
    struct Case {
        const char* name;
        const char* log_before;  // nullptr: no log yet
        bool second_first;       // the program in the pane of its own starts first
    };
    const Case cases[] = {
        {"log missing, the second program first", nullptr, true},
        {"log missing, the first program first", nullptr, false},
        {"log there before", "an earlier line\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(::mkdir(drive().path("LOG").c_str(), 0755) == 0 || errno == EEXIST);
        const std::string log = "LOG/" + todays_log();
        drive().remove(log);
        drive().remove("exit.status");
        if (c.log_before) {
            ASSERT_TRUE(drive().write(log, c.log_before));
        }

        const std::string dir = drive().dir();
        ASSERT_TRUE(::mkdir(drive().path("b").c_str(), 0755) == 0 || errno == EEXIST);
        ASSERT_TRUE(drive().copy_in(std::string(HARUMO_BUILD_DIR) + "/harumo", "b/harumo", true));
        ASSERT_TRUE(drive().copy_in(std::string(HARUMO_SOURCE_DIR) + "/data/CHAT3.KEY", "b/CHAT3.KEY"));
        EnvRecord env = EnvRecord::defaults("C:\\B\\");
        env.set_text(env_offset::kLogPath, 80, "C:\\LOG\\");
        env.set_word(env_offset::kTimeOptions, 1);  // the start and end marks, no clock
        ASSERT_TRUE(env.write(drive().path("b/CHAT.ENV")));
        drive().remove("b.status");
        HostSimulator other;
        std::string error;
        ASSERT_TRUE(other.start(std::string(HARUMO_BUILD_DIR) + "/harumo-host", drive().path("b"), HostOptions{},
                                &error))
            << error;
        std::string script = "cd " + shell_quote(dir) + " || exit 1\n";
        script += "export HARUMO_DRIVE_C=" + shell_quote(dir) + " HARUMO_LOCK_DIR=" + shell_quote(dir + "/b") +
                  " HARUMO_PORT0=" + shell_quote(other.slave()) + "\n";
        script += "./b/harumo; echo $? > b.status\nexec sleep 300\n";
        ASSERT_TRUE(drive().write("b.sh", script));
        TmuxPane second;
        auto second_shows = [&](const std::string& text) {
            return wait_until([&] { return second.capture().find_row(text) > 0; }, 10s);
        };
        // Each program has opened the day log once it shows its start.
        auto start_second = [&] {
            ASSERT_TRUE(second.start("exec sh ./b.sh", dir, drive().path("b.out"), &error)) << error;
            ASSERT_TRUE(second_shows("backscroll = ")) << second.capture().dump();
            ASSERT_TRUE(wait_until([&] { return drive().exists(log); }, 5s));
        };
        auto start_first = [&] {
            Launch run;
            run.program_dir = "a";
            run.env = EnvRecord::defaults("C:\\A\\");
            run.env->set_text(env_offset::kLogPath, 80, "C:\\LOG\\");
            run.env->set_word(env_offset::kTimeOptions, 1);
            ASSERT_TRUE(launch(run));
            ASSERT_TRUE(wait_started());
            ASSERT_TRUE(wait_until([&] { return drive().exists(log); }, 5s));
        };
        if (c.second_first) {
            start_second();
            if (HasFatalFailure()) return;
            start_first();
        } else {
            start_first();
            if (HasFatalFailure()) return;
            start_second();
        }
        if (HasFatalFailure()) return;

        for (int i = 1; i <= 3; ++i) {
            const std::string a = "first program " + std::to_string(i), b = "second program " + std::to_string(i);
            host().command("say 花子 " + a);
            ASSERT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(a) > 0; }, a));
            other.command("say 太郎 " + b);
            ASSERT_TRUE(second_shows(b)) << second.capture().dump();
            // Each program writes its lines out within a second.
            ASSERT_TRUE(wait_until(
                [&] {
                    const std::string now = drive().read(log).value_or("");
                    return count(now, a) == 1 && count(now, b) == 1;
                },
                5s))
                << drive().read(log).value_or("");
        }
        ASSERT_TRUE(exit_through_menu());
        second.send_keys("F10");
        ASSERT_TRUE(second_shows("確　認"));
        second.send_keys("Down");
        second.send_keys("Enter");
        ASSERT_TRUE(wait_until([&] { return drive().exists("b.status"); }, 10s));

        const std::string text = drive().read(log).value_or("");
        if (c.log_before) {
            EXPECT_EQ(text.rfind(c.log_before, 0), 0u) << text;
        }
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(count(text, "first program " + std::to_string(i)), 1u) << text;
            EXPECT_EQ(count(text, "second program " + std::to_string(i)), 1u) << text;
        }
        EXPECT_EQ(count(text, "+--"), 2u) << "both start marks: " << text;
        EXPECT_EQ(count(text, "--+"), 2u) << "both end marks: " << text;
        // Whole lines only: every line ends in CR LF, none torn.
        size_t lines = 0;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            ASSERT_NE(end, std::string::npos) << "a line without its end: " << text.substr(at);
            EXPECT_EQ(text.substr(at, end - at).find('\n'), std::string::npos) << text;
            at = end + 2;
            ++lines;
        }
        EXPECT_EQ(lines, (c.log_before ? 1u : 0u) + 6u + 4u) << text;
        drive().remove("exit.status");
    }
}

TEST_F(SharedHost, SavesUnderAFileSizeLimitLeaveTheOldFilesWholeOrNone) {
    const EnvRecord env = EnvRecord::defaults(kProgramDir);
    for (bool had_files : {true, false}) {
        SCOPED_TRACE(had_files ? "old files" : "no files yet");
        drive().remove("exit.status");
        drive().remove("CHAT.ENV");
        drive().remove("CHAT.MES");
        Launch run;
        run.line = LineKind::shared;  // no lock file for the line
        run.shell_setup = "ulimit -f 0";
        run.arguments = "/B300";  // a change the save would carry
        if (had_files)
            ASSERT_TRUE(drive().write("CHAT.MES", "old message\r\n"));
        else
            run.env.reset();
        ASSERT_TRUE(launch(run));
        ASSERT_TRUE(wait_started());
        ASSERT_TRUE(exit_through_menu());
        EXPECT_EQ(exit_status(), 1) << "the settings were not saved: no success";
        auto file = EnvRecord::read_file(drive().path("CHAT.ENV"));
        EXPECT_EQ(file.has_value(), had_files) << "no empty CHAT.ENV after a failed first save";
        if (had_files && file) {
            EXPECT_EQ(*file, env.bytes()) << "the old settings, whole";
        }
        EXPECT_EQ(drive().read("CHAT.MES"), had_files ? std::optional<std::string>("old message\r\n") : std::nullopt);
        for (const auto& f : files_in(drive().dir())) EXPECT_NE(f.rfind(".CHAT", 0), 0u) << "left behind: " << f;
    }
}

// Saves killed before their rename leave their new files behind; the next
// program on the directory removes them once it holds the directory, and
// nothing else of a similar name.
TEST_F(SharedHost, LeftoversOfKilledSavesGoAtTheStart) {
    const struct passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::vector<std::string> leftovers = {".CHAT.ENV.a1B2c3", ".CHAT.ENV.ZZZZZZ", ".CHAT.MES.09azAZ"};
    for (const auto& name : leftovers) ASSERT_TRUE(drive().write(name, "half a save")) << name;
    const std::vector<std::string> foreign = {
        ".CHAT.ENV.bak",      // not six characters
        ".CHAT.ENV.a1b2c3d",  // seven
        ".CHAT.ENV.ab-cd1",   // not a letter or digit
        "CHAT.ENV.a1b2c3",    // not hidden
        ".CHAT.SEL.a1b2c3",   // not a file the program saves
        ".CHAT.ENV.a1b2c3.x", ".xCHAT.ENV.a1b2c3",
        ".CHAT.ENV.nobody",   // another user's
        ".CHAT.MES.hard12",   // a file with another name as well
    };
    for (const auto& name : foreign) ASSERT_TRUE(drive().write(name, "not ours")) << name;
    ASSERT_EQ(::chown(drive().path(".CHAT.ENV.nobody").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::link(drive().path(".CHAT.MES.hard12").c_str(), drive().path("hard-link").c_str()), 0);
    ASSERT_TRUE(drive().write("target", "what a link leads to"));
    ASSERT_EQ(::symlink("target", drive().path(".CHAT.ENV.Lnk123").c_str()), 0);
    ASSERT_EQ(::mkdir(drive().path(".CHAT.ENV.dir123").c_str(), 0755), 0);

    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    for (const auto& name : leftovers) EXPECT_FALSE(drive().exists(name)) << name;
    for (const auto& name : foreign) EXPECT_EQ(drive().read(name), std::optional<std::string>("not ours")) << name;
    EXPECT_TRUE(fs::is_symlink(drive().path(".CHAT.ENV.Lnk123")));
    EXPECT_EQ(drive().read("target"), std::optional<std::string>("what a link leads to"));
    EXPECT_TRUE(fs::is_directory(drive().path(".CHAT.ENV.dir123")));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(SharedHost, ReadOnlySettingsCountAsMissingAndStayAsTheyAre) {
    // As root too: the file's permission bits are its read-only attribute.
    EnvRecord env = EnvRecord::defaults(kProgramDir);
    env.set_word(env_offset::kBacklogLines, 300);
    ASSERT_TRUE(env.write(drive().path("CHAT.ENV")));
    ASSERT_EQ(::chmod(drive().path("CHAT.ENV").c_str(), 0444), 0);
    Launch run;
    run.env.reset();
    ASSERT_TRUE(launch(run));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("環境を初期化しました") > 0; },
                            "the notice \"環境を初期化しました\""));
    ASSERT_TRUE(wait_started());
    EXPECT_GT(screen().find_row("backscroll = 200"), 0) << "the defaults, not the file's 300";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(EnvRecord::read_file(drive().path("CHAT.ENV")), env.bytes());
    struct stat sb {};
    ASSERT_EQ(::stat(drive().path("CHAT.ENV").c_str(), &sb), 0);
    EXPECT_EQ(sb.st_mode & 0777, 0444u);
}

}  // namespace
}  // namespace e2e
