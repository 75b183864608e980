/*
 * Runs the real program in a tmux pane, with a temporary directory as its drive, so that a test
 * can play both the user at the keyboard and the host on the line. A launch fills the directory,
 * opens the line, writes run.sh and then releases that script to start the program. From there the
 * script and the test share files in the directory: the process number, the terminal settings, the
 * exit status and the pane's output. The screen waits poll fresh captures and record a failure on
 * timeout, yet they only return false, so a caller must stop the test itself.
 */
#include "e2e/harness.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>

#ifndef HARUMO_BUILD_DIR
#error "HARUMO_BUILD_DIR must name the build directory"
#endif
#ifndef HARUMO_SOURCE_DIR
#error "HARUMO_SOURCE_DIR must name the source directory"
#endif

namespace e2e {

// The words alone do not count: the first cell must be reversed too.
bool mark_shown(const ScreenGrid& g) { return g.text_at(23, 1, "回線断") == "回線断" && g.at(23, 1).reverse; }
namespace {

// run.sh blocks on this channel until start_line_and_pane() signals it.
constexpr const char* kGoChannel = "harumo-go";
constexpr size_t kOutputTail = 4000;

// Control bytes made visible, lines kept.
std::string printable(const std::string& bytes) {
    // The loop variable is unsigned so that bytes from 0x80 up, as in Japanese text, pass through
    // unchanged; as negative values they would count as control bytes.
    std::string out;
    char b[8];
    for (unsigned char c : bytes) {
        if (c == '\x1b') out += "\\e";
        else if (c == '\a') out += "\\a";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n\n";
        else if (c < 0x20 || c == 0x7F) {
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    return out;
}

// A process that is neither gone nor a zombie.
bool alive(pid_t pid) {
    // Signal 0 only probes. Zero and negative numbers are kept out because kill() takes them as
    // process groups.
    if (pid <= 0 || kill(pid, 0) != 0) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The command name stands in parentheses and may itself hold a ")", so the last one is sought;
    // the state letter is two places on. In "12 (sh) Z 1" that is index 6, then "Z" at 8.
    size_t paren = line.rfind(')');
    return paren == std::string::npos || paren + 2 >= line.size() || line[paren + 2] != 'Z';
}

}  // namespace

const char* const ProgramTest::kBeforeMarker = "harumo-e2e: the pane before the program";

// Today's log file name: "CB.", the month as 1-9 or A-C, the day.
std::string todays_log() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char name[16];
    // tm_mon counts from 0, so it indexes the string directly: 5 March gives "CB.305", 12 November
    // "CB.B12".
    std::snprintf(name, sizeof name, "CB.%c%02d", "123456789ABC"[tm.tm_mon], tm.tm_mday);
    return name;
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Tested before the clock is read, so even a zero timeout gives the condition one try.
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
}

void ProgramTest::SetUp() {
    drive_ = std::make_unique<DriveDir>();
    ASSERT_TRUE(drive_->ok()) << "cannot make a temporary directory";
}

void ProgramTest::TearDown() {
    // Reported first, while the pane can still be captured and the files still exist.
    if (HasFailure()) report_failure();
    pane_.reset();  // the pane's hangup ends the program
    if (alive(pid_) && !wait_until([this] { return !alive(pid_); }, 3s)) {
        std::printf("the program (pid %d) outlived its pane; killing it\n", static_cast<int>(pid_));
        kill(pid_, SIGKILL);
    }
    host_.reset();
    raw_line_.reset();
    // Asked again here, just before the directory would go with drive_; by now nothing above still
    // uses it.
    if (HasFailure()) drive_->keep();
    drive_.reset();
}

std::string ProgramTest::run_script(const Launch& how, const std::string& line) const {
    const std::string dir = drive_->dir();
    std::string s;
    s += "cd " + shell_quote(dir) + " || exit 1\n";
    s += "stty -g > tty.before\n";
    s += "printf '%s\\n' " + shell_quote(kBeforeMarker) + "\n";
    s += "tmux wait-for " + std::string(kGoChannel) + "\n";
    s += "export HARUMO_DRIVE_C=" + shell_quote(dir) + " HARUMO_LOCK_DIR=" + shell_quote(dir) + "\n";
    // Values reach the inner sh through the environment, so its single-quoted script needs no
    // second level of quoting.
    s += "E2E_LINE=" + shell_quote(line) + "; export E2E_LINE\n";
    std::string program = how.program_dir.empty() ? "./harumo" : "./" + how.program_dir + "/harumo";
    if (!how.installed_program.empty()) program = how.installed_program;
    std::string as;
    // The script expands E2E_AS without quotes: it splits into setpriv and its options, or
    // vanishes when empty.
    if (!how.user.empty()) {
        const struct passwd* pw = getpwnam(how.user.c_str());
        if (pw)
            as = "setpriv --reuid=" + std::to_string(pw->pw_uid) + " --regid=" + std::to_string(pw->pw_gid) +
                 " --clear-groups";
    }
    s += "E2E_PROGRAM=" + shell_quote(program) + " E2E_SETUP=" + shell_quote(how.shell_setup) +
         " E2E_AS=" + shell_quote(as) + "; export E2E_PROGRAM E2E_SETUP E2E_AS\n";
    // The inner shell writes its own number and then execs, so harumo.pid names the program
    // itself. The setup is evaluated in that same shell, which lets its exports reach the program.
    // For a shared line the shell also opens it as descriptor 5 and passes "fd:5" in place of the
    // path.
    if (how.line == LineKind::shared) {
        s += "sh -c 'echo $$ > harumo.pid; exec 5<>\"$E2E_LINE\"; eval \"$E2E_SETUP\"; HARUMO_PORT0=fd:5 exec "
             "$E2E_AS \"$E2E_PROGRAM\" \"$@\"' harumo " +
             how.arguments + "\n";
    } else {
        s += "HARUMO_PORT0=\"$E2E_LINE\" sh -c 'echo $$ > harumo.pid; eval \"$E2E_SETUP\"; exec $E2E_AS "
             "\"$E2E_PROGRAM\" \"$@\"' harumo " +
             how.arguments + "\n";
    }
    // Saved at once, since the next command overwrites $?.
    s += "status=$?\n";
    s += "stty -g > tty.after\n";
    s += "printf '%s\\n' 'harumo-e2e: the pane after the program'\n";
    // The rename makes the file appear complete, and last: once wait_ended() sees it, tty.after is
    // there to compare.
    s += "echo \"$status\" > exit.status.part && mv exit.status.part exit.status\n";
    // Long enough for any test; a server left behind by a test that died
    // goes away by itself.
    s += "exec sleep 300\n";
    return s;
}

bool ProgramTest::launch(const Launch& how) {
    const std::string build = HARUMO_BUILD_DIR, data = std::string(HARUMO_SOURCE_DIR) + "/data";
    const std::string at = how.program_dir.empty() ? "" : how.program_dir + "/";
    // An installed program runs from where it is, so nothing is copied or written for it.
    if (!how.installed_program.empty()) return start_line_and_pane(how);
    if (!at.empty()) ::mkdir(drive_->path(how.program_dir).c_str(), 0755);
    if (!drive_->copy_in(build + "/harumo", at + "harumo", true)) {
        ADD_FAILURE() << "cannot copy " << build << "/harumo";
        return false;
    }
    drive_->copy_in(data + "/CHAT3.HLP", at + "CHAT3.HLP");
    // Three cases: unset copies the sample key file, an empty string leaves the program without
    // one, and other content is written as given.
    if (!how.key_file) {
        if (!drive_->copy_in(data + "/CHAT3.KEY", at + "CHAT3.KEY")) {
            ADD_FAILURE() << "cannot copy the sample key file " << data << "/CHAT3.KEY";
            return false;
        }
    } else if (!how.key_file->empty()) {
        drive_->write(at + "CHAT3.KEY", *how.key_file);
    }
    if (how.env) how.env->write(drive_->path(at + "CHAT.ENV"));
    if (!how.handle_txt.empty()) drive_->write(at + "HANDLE.TXT", how.handle_txt);
    return start_line_and_pane(how);
}

bool ProgramTest::start_line_and_pane(const Launch& how) {
    const std::string build = HARUMO_BUILD_DIR;
    // Checked here because run_script() would just drop the prefix for an unknown user and run the
    // program as the current one.
    if (!how.user.empty() && !getpwnam(how.user.c_str())) {
        ADD_FAILURE() << "no user " << how.user << " to run the program as";
        return false;
    }
    std::string line, error;
    if (how.line == LineKind::raw) {
        raw_line_ = std::make_unique<RawLine>();
        if (!raw_line_->ok()) {
            ADD_FAILURE() << "cannot open a pty for the line";
            return false;
        }
        line = raw_line_->slave();
    } else if (how.line != LineKind::none) {
        host_ = std::make_unique<HostSimulator>();
        if (!host_->start(build + "/harumo-host", drive_->dir(), how.host, &error)) {
            ADD_FAILURE() << error;
            return false;
        }
        line = host_->slave();
    }

    if (!how.port_setting.empty()) {
        std::string setting = how.port_setting;
        // With the line at /dev/pts/4, "a:{line}" becomes "a:/dev/pts/4". Only the first place is
        // filled, and LineKind::none fills it with nothing.
        if (size_t at_line = setting.find("{line}"); at_line != std::string::npos) setting.replace(at_line, 6, line);
        line = setting;
    }
    if (how.before_start) how.before_start(line);
    drive_->write("run.sh", run_script(how, line));
    pane_ = std::make_unique<TmuxPane>();
    if (!pane_->start("exec sh ./run.sh", drive_->dir(), drive_->path("pane.out"), &error)) {
        ADD_FAILURE() << error;
        return false;
    }
    pane_->signal_channel(kGoChannel);
    // The number is written just before the exec, so this does not mean the screen is drawn;
    // wait_started() waits for that.
    if (!wait_until([this] { return program_pid() > 0; }, 5s)) {
        ADD_FAILURE() << "the program did not start";
        return false;
    }
    return true;
}

ScreenGrid ProgramTest::screen() {
    // Each call captures anew, so checks that belong together should share one returned grid. The
    // copy kept here serves the failure report.
    last_screen_ = pane_ ? pane_->capture() : ScreenGrid();
    return *last_screen_;
}

bool ProgramTest::wait_screen(const std::function<bool(const ScreenGrid&)>& pred, const std::string& what,
                              std::chrono::milliseconds timeout) {
    if (wait_until([&] { return pred(screen()); }, timeout)) return true;
    ADD_FAILURE() << "the screen did not show " << what << " within " << timeout.count() << " ms";
    return false;
}

bool ProgramTest::wait_text(int row, int col, const std::string& text, std::chrono::milliseconds timeout) {
    return wait_screen([&](const ScreenGrid& g) { return g.text_at(row, col, text) == text; },
                       "\"" + text + "\" at row " + std::to_string(row) + ", column " + std::to_string(col),
                       timeout);
}

bool ProgramTest::wait_started(std::chrono::milliseconds timeout) {
    return wait_screen(
        [](const ScreenGrid& g) {
            return g.text_at(21, 1, "backscroll = ") == "backscroll = " && g.text_at(22, 1, "入力＞") == "入力＞";
        },
        "the end of the start-up (\"backscroll = \" on row 21, the prompt on row 22)", timeout);
}

bool ProgramTest::wait_ended(std::chrono::milliseconds timeout) {
    if (wait_until([this] { return drive_->exists("exit.status"); }, timeout)) return true;
    ADD_FAILURE() << "the program did not end within " << timeout.count() << " ms";
    return false;
}

bool ProgramTest::wait_host_received(const std::string& text, std::chrono::milliseconds timeout) {
    // Needs a launch that made the simulator; with a raw line or none there is no host_.
    if (wait_until([&] { return host_->has_received(text); }, timeout)) return true;
    std::string got;
    for (const std::string& l : host_->received()) got += "\n  \"" + l + "\"";
    ADD_FAILURE() << "the host did not receive the line \"" << text << "\"; it received:" << got;
    return false;
}

std::string ProgramTest::input_line() {
    // The prompt's three double-width characters fill columns 1 to 6, so the text starts at 7.
    // Blanks typed at the end are lost with the padding.
    std::string s = screen().slice(22, 7, 74);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

bool ProgramTest::exit_through_menu() {
    pane_->send_keys("F10");
    // The keys below must not be sent before the menu is up, or they would go to the input line's
    // screen instead.
    if (!wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") > 0; }, "the menu \"確　認\""))
        return false;
    pane_->send_keys("Down");
    pane_->send_keys("Enter");
    return wait_ended();
}

std::optional<int> ProgramTest::exit_status() {
    auto s = drive_->read("exit.status");
    if (!s || s->empty()) return std::nullopt;
    // For a program ended by a signal the shell gives 128 plus its number: SIGSEGV, 11, is stored
    // as 139.
    return std::atoi(s->c_str());
}

bool ProgramTest::terminal_settings_restored() {
    auto before = drive_->read("tty.before"), after = drive_->read("tty.after");
    // An empty first file means stty gave nothing, and two empty files must not pass as equal.
    return before && after && !before->empty() && *before == *after;
}

std::string ProgramTest::pane_output() { return drive_->read("pane.out").value_or(""); }

pid_t ProgramTest::program_pid() {
    if (pid_ > 0) return pid_;
    auto s = drive_->read("harumo.pid");
    // The file can exist before its text does. The newline shows the number is whole, which
    // matters because it is kept for good once read.
    if (s && !s->empty() && s->back() == '\n') pid_ = static_cast<pid_t>(std::atoi(s->c_str()));
    return pid_;
}

void ProgramTest::report_failure() {
    std::string out = "\n======== what the pane showed";
    if (pane_ && pane_->started()) {
        last_screen_ = pane_->capture();
        out += " at the end (alternate screen: " + std::string(pane_->alternate_screen() ? "on" : "off") + ")";
    } else if (last_screen_) {
        out += " last";
    }
    out += "; under a row: R reversed, k r g y b m c = colour, upper case reversed\n";
    out += last_screen_ ? last_screen_->dump() : std::string("(nothing captured)\n");
    if (auto st = exit_status()) out += "======== the program ended: exit status " + std::to_string(*st) + "\n";
    if (host_) out += "======== " + host_->report();
    if (raw_line_) out += "======== the line received: " + hex(raw_line_->received()) + "\n";
    std::string written = pane_output();
    // Cut before control bytes are expanded, so the printed tail can be longer than the limit and
    // may begin inside an escape sequence.
    if (written.size() > kOutputTail) written = "..." + written.substr(written.size() - kOutputTail);
    out += "======== the end of what was written to the pane:\n" + printable(written) + "\n";
    out += "======== the drive directory is kept: " + drive_->dir() + "\n";
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace e2e
