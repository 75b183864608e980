// Started by the user's terminal program, or from a shell, with the line on
// standard input and output: the screen and the keys are the controlling
// terminal's (the tmux pane), the line carries only what is sent, and the
// parent finds its line and its terminal as they were.
//
// The line is a pty pair the test holds: the parent (or the shell) opens
// its slave side, the test reads and writes the master side.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e/drive_dir.h"
#include "e2e/env_record.h"
#include "e2e/harness.h"
#include "e2e/raw_line.h"
#include "e2e/tmux_pane.h"

namespace e2e {
namespace {

constexpr const char* kGo = "harumo-go";
// The exit status of the command before, whole once the file is there.
constexpr const char* kNoteStatus = "echo \"$?\" > exit.status.part && mv exit.status.part exit.status";

std::string replaced(std::string s, const std::string& what, const std::string& with) {
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

// The modes of a terminal by its path (the termios record's bytes).
std::string settings_of(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return "";
    termios t{};
    std::string out;
    if (tcgetattr(fd, &t) == 0) out.assign(reinterpret_cast<const char*>(&t), sizeof t);
    ::close(fd);
    return out;
}

bool started(const ScreenGrid& g) {
    return g.text_at(21, 1, "backscroll = ") == "backscroll = " && g.text_at(22, 1, "入力＞") == "入力＞";
}

struct Step {
    enum Kind { type, keys } kind;
    std::vector<std::string> what;  // the text, or tmux key names; "{child}" the command
    std::string wait;               // then waited for on the pane, when not empty
};

// The pane, the line and the program's directory of one run. The directory
// and the line may be used by another user (cu runs its commands as uucp).
class LineOnStandardFds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(drive_.ok());
        ASSERT_TRUE(line_.ok());
        const std::string build = HARUMO_BUILD_DIR, data = std::string(HARUMO_SOURCE_DIR) + "/data";
        ASSERT_TRUE(drive_.copy_in(build + "/harumo", "harumo", true));
        ASSERT_TRUE(drive_.copy_in(data + "/CHAT3.KEY", "CHAT3.KEY"));
        ASSERT_TRUE(drive_.copy_in(data + "/CHAT3.HLP", "CHAT3.HLP"));
        ASSERT_TRUE(EnvRecord::defaults(kProgramDir).write(drive_.path("CHAT.ENV")));
        for (const char* f : {"CHAT3.KEY", "CHAT3.HLP", "CHAT.ENV"}) ::chmod(drive_.path(f).c_str(), 0666);
        ::chmod(drive_.path("harumo").c_str(), 0755);
        ::chmod(drive_.dir().c_str(), 0777);
        ::chmod(line_.slave().c_str(), 0666);
    }

    void TearDown() override {
        if (HasFailure()) report();
        for (const std::string& c : cleanup_)
            if (std::system(c.c_str()) != 0) continue;  // best effort
        pane_.reset();
        // The parent ends with its pane, a moment later; the next test's
        // line may be a pty of the same name, which the parent's lock must
        // not hold then. Its lock is named for the device ("LCK..pts_7")
        // or for its last part ("LCK..7").
        const std::string dev = line_.slave().substr(5);  // "pts/7"
        std::string flat = dev;
        for (char& c : flat)
            if (c == '/') c = '_';
        for (const std::string& lock : {"/var/lock/LCK.." + flat, "/var/lock/LCK.." + dev.substr(dev.rfind('/') + 1)})
            if (!wait_until([&] { return access(lock.c_str(), F_OK) != 0; }, 5s))
                std::printf("the parent's lock %s outlived it\n", lock.c_str());
        if (HasFailure()) drive_.keep();
    }

    // Runs command (sh, in the program's directory, "{line}" the line's
    // device) in the pane, and waits until the pane shows ready (if any).
    bool start_pane(const std::string& command, const std::string& ready) {
        std::string s = "cd " + shell_quote(drive_.dir()) + " || exit 1\n";
        s += "tmux wait-for " + std::string(kGo) + "\n";
        s += "export HARUMO_DRIVE_C=" + shell_quote(drive_.dir()) + " HARUMO_LOCK_DIR=" + shell_quote(drive_.dir()) +
             "\n";
        s += replaced(command, "{line}", shell_quote(line_.slave())) + "\n";
        s += "echo \"$?\" > pane.status\n";
        s += "exec sleep 300\n";
        drive_.write("pane.sh", s);
        pane_ = std::make_unique<TmuxPane>();
        std::string error;
        if (!pane_->start("exec sh ./pane.sh", drive_.dir(), drive_.path("pane.out"), &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        pane_->signal_channel(kGo);
        pane_tty_ = pane_->format("#{pane_tty}");
        if (ready.empty()) return true;
        return wait_screen([&](const ScreenGrid& g) { return g.find_row(ready) > 0; }, "\"" + ready + "\"", 10s);
    }

    // A script that runs the program with its line on descriptor 0 and
    // notes its exit status, for a parent to run as its command.
    // named_line false: the user forgot to say where the line is.
    std::string child_command(bool named_line = true) {
        std::string s = "cd " + shell_quote(drive_.dir()) + " || exit 1\n";
        s += "HARUMO_DRIVE_C=" + shell_quote(drive_.dir()) + " HARUMO_LOCK_DIR=" + shell_quote(drive_.dir()) +
             (named_line ? " HARUMO_PORT0=fd:0" : "") + " ./harumo\n";
        s += std::string(kNoteStatus) + "\n";
        drive_.write("child.sh", s);
        ::chmod(drive_.path("child.sh").c_str(), 0755);
        return "sh " + drive_.path("child.sh");
    }

    bool wait_screen(const std::function<bool(const ScreenGrid&)>& pred, const std::string& what,
                     std::chrono::milliseconds timeout = 5s) {
        if (wait_until([&] { return pred(last_ = pane_->capture()); }, timeout)) return true;
        ADD_FAILURE() << "the pane did not show " << what << " within " << timeout.count() << " ms";
        return false;
    }

    bool wait_status(const std::string& file, int want) {
        if (!wait_until([&] { return drive_.exists(file); }, 10s)) {
            ADD_FAILURE() << "no " << file << ": the program did not end";
            return false;
        }
        const int got = std::atoi(drive_.read(file).value_or("-1").c_str());
        EXPECT_EQ(got, want) << "the exit status in " << file;
        return got == want;
    }

    // The program's whole run on the line: its screen in the pane, a line
    // typed and sent, a line from the host shown, and the exit menu.
    void use_the_program() {
        ASSERT_TRUE(wait_screen(started, "the program's screen", 10s));
        pane_->type("hello from the pane");
        pane_->send_keys("Enter");
        ASSERT_TRUE(wait_until([&] { return line_.received().find("hello from the pane\r") != std::string::npos; }))
            << "the line received: " << hex(line_.received());
        EXPECT_EQ(line_.received().find('\x1b'), std::string::npos)
            << "the screen reached the line: " << hex(line_.received());
        line_.send("from the host\r\n");
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("from the host") > 0; },
                                "the line from the host"));
        pane_->send_keys("F10");
        ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") > 0; }, "the menu \"確　認\""));
        pane_->send_keys("Down");
        pane_->send_keys("Enter");
    }

    // Runs a parent's steps in the pane.
    void steps(const std::vector<Step>& list, const std::string& child) {
        for (const Step& s : list) {
            Strings what;
            for (const std::string& w : s.what) what.push_back(replaced(w, "{child}", child));
            if (s.kind == Step::type) {
                for (const std::string& w : what) pane_->type(w);
            } else {
                pane_->send_keys(what);
            }
            if (!s.wait.empty()) {
                ASSERT_TRUE(
                    wait_screen([&](const ScreenGrid& g) { return g.find_row(s.wait) > 0; }, "\"" + s.wait + "\""));
            }
        }
    }

    void report() {
        std::string out = "\n======== the pane";
        if (pane_ && pane_->started()) last_ = pane_->capture();
        out += "\n" + last_.dump();
        out += "======== the line received: " + hex(line_.received()) + "\n";
        for (const char* f : {"stderr.txt", "exit.status", "pane.status"})
            if (auto text = drive_.read(f)) out += "======== " + std::string(f) + ": " + *text + "\n";
        out += "======== the drive directory is kept: " + drive_.dir() + "\n";
        std::fputs(out.c_str(), stdout);
    }

    DriveDir drive_;
    RawLine line_;
    std::unique_ptr<TmuxPane> pane_;
    std::string pane_tty_;
    ScreenGrid last_;
    std::vector<std::string> cleanup_;  // shell commands run at the end
};

// ---- from a terminal program ----

struct Parent {
    const char* name;
    const char* program;  // must be installed (scripts/deps.sh)
    std::string start;    // "{line}": the line's device, "{session}": a name of its own
    std::string ready;    // shown once the parent holds the line
    std::vector<Step> run_child;
    std::vector<Step> back_on_line;  // from the end of the command to typing on the line
    std::string stop;                // shell command that ends the parent for good
};

const Parent kParents[] = {
    {"cu", "cu", "cu -l {line} -s 9600", "Connected.",
     {{Step::type, {"~+"}, "~+"}, {Step::type, {"{child}"}, ""}, {Step::keys, {"Enter"}, ""}},
     {}, ""},
    {"picocom", "picocom", "picocom -b 9600 --send-cmd {child} {line}", "Terminal ready",
     {{Step::keys, {"C-a", "C-s"}, "*** file:"}, {Step::keys, {"Enter"}, ""}},
     {}, ""},
    {"minicom", "minicom",
     "printf 'pu pname10 NDYYNharumo\\npu pprog10 %s\\n' {child} > .minirc.dfl; HOME=$PWD minicom -o -D {line} -b 9600",
     "Welcome to minicom",
     {{Step::keys, {"C-a", "r"}, "harumo"}, {Step::keys, {"Up", "Enter"}, ""}},
     {}, ""},
    {"kermit", "kermit", "kermit -Y -C 'set line '{line}', set carrier-watch off, set speed 9600'", "C-Kermit>",
     {{Step::type, {"redirect {child}"}, ""}, {Step::keys, {"Enter"}, ""}},
     {{Step::type, {"connect"}, ""}, {Step::keys, {"Enter"}, "Connecting to"}}, ""},
    {"screen", "screen", "screen -c /dev/null -S {session} {line} 9600", "",
     {{Step::keys, {"C-a", ":"}, ""}, {Step::type, {"exec !!.| {child}"}, ""}, {Step::keys, {"Enter"}, ""}},
     {}, "screen -S {session} -X quit"},
};

void PrintTo(const Parent& p, std::ostream* os) { *os << p.name; }

class FromTerminalProgram : public LineOnStandardFds, public ::testing::WithParamInterface<Parent> {};

TEST_P(FromTerminalProgram, TakesOverTheLineAndLeavesTheParentAsItWas) {
    const Parent& p = GetParam();
    ASSERT_EQ(std::system(("command -v " + std::string(p.program) + " >/dev/null").c_str()), 0)
        << p.program << " is not installed (scripts/deps.sh installs it)";
    const std::string session = "harumo-e2e-" + std::to_string(getpid());
    const std::string child = child_command();
    if (!p.stop.empty()) cleanup_.push_back(replaced(p.stop, "{session}", session) + " >/dev/null 2>&1");
    std::string start = replaced(replaced(p.start, "{session}", session), "{child}", shell_quote(child));
    ASSERT_TRUE(start_pane(start, p.ready));
    if (p.ready.empty()) {
        // GNU screen shows nothing of its own on a new window: it holds the
        // line once it answers for its session.
        ASSERT_TRUE(wait_until(
            [&] { return std::system(("screen -S " + session + " -Q windows >/dev/null 2>&1").c_str()) == 0; }, 10s))
            << "screen did not start";
    }
    // The parent's modes of the line and of the terminal, before the command.
    const std::string line_before = line_.settings(), tty_before = settings_of(pane_tty_);
    ASSERT_FALSE(line_before.empty());
    ASSERT_FALSE(tty_before.empty());

    steps(p.run_child, child);
    use_the_program();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_status("exit.status", 0));
    EXPECT_TRUE(wait_until([&] { return line_.settings() == line_before; }, 3s)) << "the line's modes changed";
    EXPECT_TRUE(wait_until([&] { return settings_of(pane_tty_) == tty_before; }, 3s))
        << "the terminal's modes changed";

    // The parent still works: what is typed in it reaches the host.
    steps(p.back_on_line, child);
    pane_->type("typed in the parent");
    pane_->send_keys("Enter");
    EXPECT_TRUE(wait_until([&] { return line_.received().find("typed in the parent\r") != std::string::npos; }))
        << "the line received: " << hex(line_.received());
}

INSTANTIATE_TEST_SUITE_P(Parents, FromTerminalProgram, ::testing::ValuesIn(kParents),
                         [](const ::testing::TestParamInfo<Parent>& i) { return std::string(i.param.name); });

// The line a terminal program hands its command, and no HARUMO_PORT0 to
// say so: the program must not take it for its terminal (the host would
// have its keys), so it ends at once, tells the user on the terminal, and
// has not sent a byte down the line nor changed its modes.
using LineNotNamed = FromTerminalProgram;

TEST_P(LineNotNamed, IsLeftAloneAndTheUserIsTold) {
    const Parent& p = GetParam();
    ASSERT_EQ(std::system(("command -v " + std::string(p.program) + " >/dev/null").c_str()), 0)
        << p.program << " is not installed (scripts/deps.sh installs it)";
    const std::string child = child_command(false);
    ASSERT_TRUE(start_pane(replaced(p.start, "{child}", shell_quote(child)), p.ready));
    const std::string line_before = line_.settings();
    ASSERT_FALSE(line_before.empty());
    const size_t sent_before = line_.received().size();

    steps(p.run_child, child);
    // What the host would type if the line were the program's terminal: a
    // command, Shift+F9 to run it, and Enter.
    line_.send("touch " + drive_.path("touched") + "\x1b[20;2~\r");
    ASSERT_TRUE(wait_status("exit.status", 1));
    EXPECT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("HARUMO_PORT0=fd:0 を付けて") > 0; },
                            "the refusal naming HARUMO_PORT0=fd:0"));
    EXPECT_EQ(line_.received().substr(sent_before), "") << "the program wrote to the line";
    EXPECT_EQ(line_.settings(), line_before) << "the line's modes changed";
    EXPECT_FALSE(drive_.exists("touched")) << "the host's command ran";
}

INSTANTIATE_TEST_SUITE_P(Parents, LineNotNamed, ::testing::Values(kParents[0], kParents[1]),
                         [](const ::testing::TestParamInfo<Parent>& i) { return std::string(i.param.name); });

// Under cu, which hands its commands the file mask 0, a plain user's
// program makes its own directory and every file in it (the copies of the
// samples, the settings, the history, the day's log) for that user alone.
using PrivateFiles = LineOnStandardFds;

TEST_F(PrivateFiles, MadeUnderCuAsAPlainUserAreTheUsersAlone) {
    const struct passwd* pw = getpwnam("nobody");
    ASSERT_NE(pw, nullptr);
    // As installed: the program in bin/, the samples in share/harumo/, and
    // the program's directory made at its first start.
    const std::string build = HARUMO_BUILD_DIR, data = std::string(HARUMO_SOURCE_DIR) + "/data";
    for (const char* d : {"bin", "share", "share/harumo"}) ASSERT_EQ(::mkdir(drive_.path(d).c_str(), 0755), 0) << d;
    ASSERT_TRUE(drive_.copy_in(build + "/harumo", "bin/harumo", true));
    ::chmod(drive_.path("bin/harumo").c_str(), 0755);
    for (const char* f : {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL"}) {
        ASSERT_TRUE(drive_.copy_in(data + "/" + f, std::string("share/harumo/") + f)) << f;
        ::chmod(drive_.path(std::string("share/harumo/") + f).c_str(), 0644);
    }
    const std::string home = drive_.path("home");
    std::string child = "cd " + shell_quote(drive_.dir()) + " || exit 1\numask 000\n";
    child += "HARUMO_DRIVE_C=" + shell_quote(drive_.dir()) + " HARUMO_LOCK_DIR=" + shell_quote(drive_.dir()) +
             " HARUMO_HOME=" + shell_quote(home) + " HARUMO_PORT0=fd:0 ./bin/harumo\n" + kNoteStatus + "\n";
    drive_.write("child.sh", child);
    ::chmod(drive_.path("child.sh").c_str(), 0755);

    ASSERT_TRUE(start_pane("setpriv --reuid=" + std::to_string(pw->pw_uid) + " --regid=" + std::to_string(pw->pw_gid) +
                               " --clear-groups cu -l {line} -s 9600",
                           "Connected."));
    steps(kParents[0].run_child, "sh " + drive_.path("child.sh"));
    use_the_program();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(wait_status("exit.status", 0));

    struct stat st {};
    ASSERT_EQ(::stat(home.c_str(), &st), 0) << "no program directory";
    EXPECT_EQ(st.st_mode & 07777, 0700u) << "the program's directory";
    EXPECT_EQ(st.st_uid, pw->pw_uid);
    std::vector<std::string> names;
    if (DIR* d = ::opendir(home.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                names.push_back(e->d_name);
        ::closedir(d);
    }
    const std::string day_log = todays_log();
    for (const char* want : {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL", "CHAT.ENV", day_log.c_str()})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want << " was not made";
    for (const std::string& n : names) {
        EXPECT_NE(n[0], '.') << "a hidden file was left: " << n;
        ASSERT_EQ(::stat((home + "/" + n).c_str(), &st), 0) << n;
        EXPECT_EQ(st.st_mode & 07777, 0600u) << n;
        EXPECT_EQ(st.st_uid, pw->pw_uid) << n;
    }
}

// ---- from a shell ----

struct ShellCase {
    const char* name;
    std::string command;  // "{line}": the line's device
    bool works;           // else: refused with exit status 1
    std::string refusal;  // part of the message
    bool on_stderr;       // the message in stderr.txt
    bool in_pane;         // the message in the pane
};

const ShellCase kShellCases[] = {
    {"LineOpenBothWays", "HARUMO_PORT0=fd:0 ./harumo <>{line} >&0 2>stderr.txt", true, "", false, false},
    {"LineOpenForReadingAndForWriting", "HARUMO_PORT0=fd:0 ./harumo <{line} >{line} 2>stderr.txt", true, "", false,
     false},
    {"DeviceNamedAsOnStandardInput", "HARUMO_PORT0={line} ./harumo <>{line} >&0 2>stderr.txt", true, "", false,
     false},
    {"NoControllingTerminal", "HARUMO_PORT0=fd:0 setsid -w ./harumo <>{line} >&0 2>stderr.txt", false,
     "制御端末 /dev/tty が開けません", true, false},
    // A session leader that opens a terminal makes it its controlling one.
    {"LineMadeTheControllingTerminal",
     "setsid -w sh -c 'HARUMO_PORT0=fd:0 exec ./harumo <>\"$0\" >&0 2>stderr.txt' {line}", false,
     "制御端末そのもの", true, false},
    {"LineIsTheTerminalItself", "HARUMO_PORT0=fd:0 ./harumo 2>stderr.txt", false, "制御端末そのもの", true, false},
    // Standard error is the line, which is the user's own terminal: the
    // reason is shown there.
    {"LineIsTheTerminalAndStandardError", "HARUMO_PORT0=fd:0 ./harumo", false, "制御端末そのもの", false, true},
    // A line that no port names: a terminal program's, never the terminal.
    {"LineNotNamed", "./harumo <>{line} >&0 2>stderr.txt", false, "HARUMO_PORT0=fd:0 を付けて", true, true},
    {"LineNotNamedOnStandardError", "./harumo <>{line} >&0 2>&0", false, "HARUMO_PORT0=fd:0 を付けて", false, true},
    {"LineNotNamedOnStandardOutput", "./harumo >{line} 2>stderr.txt", false, "標準出力", true, true},
    // No terminal to draw on: the reason goes to standard error, not into
    // the file.
    {"OutputToAFile", "./harumo >out.txt 2>stderr.txt", false, "端末の中で起動してください", true, false},
};

void PrintTo(const ShellCase& c, std::ostream* os) { *os << c.name; }

class FromShell : public LineOnStandardFds, public ::testing::WithParamInterface<ShellCase> {};

TEST_P(FromShell, WorksOnTheTerminalOrIsRefusedUntouched) {
    const ShellCase& c = GetParam();
    const std::string line_before = line_.settings();
    // What a hostile host would type if the line were taken for the
    // terminal: a command, Shift+F9 to run it, and Enter.
    const std::string touched = drive_.path("touched");
    const std::string keys = "touch " + touched + "\x1b[20;2~\r";
    if (!c.works) line_.send(keys);
    ASSERT_TRUE(start_pane("stty -g > tty.before\n" + c.command + "\n" + kNoteStatus +
                               "\nstty -g > tty.after.part && mv tty.after.part tty.after",
                           ""));
    if (c.works) {
        use_the_program();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(wait_status("exit.status", 0));
    } else {
        ASSERT_TRUE(wait_status("exit.status", 1));
        const std::string err = drive_.read("stderr.txt").value_or("");
        if (c.on_stderr) {
            EXPECT_NE(err.find(c.refusal), std::string::npos) << "standard error: " << err;
        }
        if (c.in_pane) {
            EXPECT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(c.refusal) > 0; },
                                    "the reason \"" + c.refusal + "\""));
        }
        EXPECT_EQ(line_.received(), "") << "the line was written to";
        EXPECT_EQ(line_.unread(), (int)keys.size()) << "the line was read from";
        EXPECT_FALSE(drive_.exists("touched")) << "the host's command ran";
        EXPECT_EQ(drive_.read("pane.out").value_or("").find("\x1b[?1049h"), std::string::npos)
            << "the screen was taken";
    }
    EXPECT_EQ(line_.settings(), line_before) << "the line's modes changed";
    ASSERT_TRUE(wait_until([&] { return drive_.exists("tty.after"); }));
    EXPECT_EQ(drive_.read("tty.before"), drive_.read("tty.after")) << "the terminal's modes changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, FromShell, ::testing::ValuesIn(kShellCases),
                         [](const ::testing::TestParamInfo<ShellCase>& i) { return std::string(i.param.name); });

// A login on a serial console: the line is the session's controlling
// terminal and the screen and the keys are on it, as they always were.
using SerialConsole = LineOnStandardFds;

TEST_F(SerialConsole, TheLineIsTheTerminal) {
    const std::string line_before = line_.settings();
    ASSERT_TRUE(start_pane("HARUMO_PORT0=exec:cat setsid -w -c ./harumo <>{line} >&0 2>stderr.txt\n" +
                               std::string(kNoteStatus),
                           ""));
    ASSERT_TRUE(wait_until([&] { return line_.received().find("backscroll = ") != std::string::npos; }, 10s))
        << "no screen on the line: " << hex(line_.received());
    EXPECT_NE(line_.received().find("\x1b[?1049h"), std::string::npos) << "the screen was not taken";
    const size_t before_menu = line_.received().size();
    line_.send("\x1b[21~");  // F10
    ASSERT_TRUE(wait_until([&] { return line_.received().find("確", before_menu) != std::string::npos; }))
        << "no menu on the line";
    line_.send("\x1b[B\r");
    ASSERT_TRUE(wait_status("exit.status", 0));
    EXPECT_TRUE(wait_until([&] { return line_.settings() == line_before; }, 3s)) << "the line's modes changed";
}

// Console text before the screen is taken (the usage, --help, --version)
// and after it is given back (why the program could not run) is the
// terminal's too.
struct ConsoleCase {
    const char* name;
    std::string arguments;
    bool key_file;
    std::string text;  // shown in the pane
    int status;
};

const ConsoleCase kConsoleCases[] = {
    {"Usage", "/?", true, "/I n", 0},
    {"Help", "--help", true, "このユーザーのプログラムのディレクトリ", 0},  // its last lines stay in view
    {"Version", "--version", true, "harumo ", 0},
    {"NoKeyFile", "", false, "キー定義ファイルが有りません", 1},
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

class ConsoleText : public LineOnStandardFds, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleText, GoesToTheTerminalNotTheLine) {
    const ConsoleCase& c = GetParam();
    if (!c.key_file) drive_.remove("CHAT3.KEY");
    ASSERT_TRUE(start_pane("HARUMO_PORT0=fd:0 ./harumo " + c.arguments +
                               " <>{line} >&0 2>stderr.txt\n" + std::string(kNoteStatus),
                           ""));
    ASSERT_TRUE(wait_status("exit.status", c.status));
    EXPECT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.find_row(c.text) > 0; }, "\"" + c.text + "\""));
    EXPECT_EQ(line_.received(), "") << "console text reached the line";
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleText, ::testing::ValuesIn(kConsoleCases),
                         [](const ::testing::TestParamInfo<ConsoleCase>& i) { return std::string(i.param.name); });

// The terminal is the controlling one for everything while the line is on
// standard input and output: its size and its changes, and the command run
// from the input line (its keys and its output).
using LineBothWays = LineOnStandardFds;

TEST_F(LineBothWays, SizeAndCommandsAreTheTerminals) {
    ASSERT_TRUE(start_pane("HARUMO_PORT0=fd:0 ./harumo <>{line} >&0 2>stderr.txt\n" + std::string(kNoteStatus), ""));
    ASSERT_TRUE(wait_screen(started, "the program's screen", 10s));
    pane_->resize(70, 25);
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("(いま 70桁×25行)") > 0; },
                            "the notice of a terminal too narrow"));
    pane_->resize(80, 25);
    ASSERT_TRUE(wait_screen(started, "the program's screen again"));

    pane_->type("read x; echo got-$x");
    pane_->send_keys("S-F9");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row(":>read x; echo got-$x") > 0; },
                            "the command on the terminal"));
    pane_->type("typed");
    pane_->send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("got-typed") > 0; }, "the command's output"));
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("なにかキーを押してください") > 0; },
                            "the request for a key"));
    pane_->send_keys("Space");
    ASSERT_TRUE(wait_screen(started, "the program's screen after the command"));
    EXPECT_EQ(line_.received(), "") << "the line received what belongs to the terminal";

    pane_->send_keys("F10");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") > 0; }, "the menu \"確　認\""));
    pane_->send_keys("Down");
    pane_->send_keys("Enter");
    ASSERT_TRUE(wait_status("exit.status", 0));
}

}  // namespace
}  // namespace e2e
