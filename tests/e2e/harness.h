// The fixture of the end-to-end tests: the real program, copied into a
// temporary drive directory, run in a tmux pane of 80×25 on a line to the
// host simulator (or to the test itself), driven by keys and read back
// from the pane. When a test fails, the fixture prints the screen, the
// host's log and the end of what the program wrote.
//
// Inside the pane a small shell script runs the program: it notes the
// terminal's settings and prints a line before the program, waits until
// the pane's output is being recorded, runs the program, and afterwards
// notes the exit status and the settings again and stays, so that the
// screen the program left can be read.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "e2e/drive_dir.h"
#include "e2e/env_record.h"
#include "e2e/host_simulator.h"
#include "e2e/raw_line.h"
#include "e2e/screen_grid.h"
#include "e2e/tmux_pane.h"

namespace e2e {

using namespace std::chrono_literals;

// Checks pred every 20 ms until it holds or timeout has passed.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 5s);

// Today's log file name: "CB.", the month as 1-9 or A-C, the day.
std::string todays_log();

// The mark of a missing line: "回線断" reversed at the start of row 23.
bool mark_shown(const ScreenGrid& g);

// The program's directory as the program names it: drive C is the drive
// directory.
inline const std::string kProgramDir = "C:\\";

enum class LineKind {
    own,     // HARUMO_PORT0 names the simulator's pty; the program opens it
    shared,  // the pty is open as descriptor 5 already: HARUMO_PORT0=fd:5
    raw,     // HARUMO_PORT0 names a pty of the test's own (RawLine)
    none,    // nothing is started for the line: port_setting says it all
};

struct Launch {
    LineKind line = LineKind::own;
    HostOptions host;
    // Not empty: HARUMO_PORT0, with "{line}" replaced by the line's device
    // (or the address the simulator listens on): "telnet:{line}".
    std::string port_setting;
    std::string arguments;  // the program's command line, as sh words
    // CHAT.ENV before the start; none for a first run without the file.
    std::optional<EnvRecord> env = EnvRecord::defaults(kProgramDir);
    // CHAT3.KEY: the sample when unset; an empty text means no file at all.
    std::optional<std::string> key_file;
    std::string handle_txt;  // HANDLE.TXT (Shift-JIS), written when not empty
    // The directory of the drive (a host name, made when missing) that holds
    // the program and its key, help and settings files; empty: the root.
    std::string program_dir;
    // Shell commands run in the program's own process just before it (for
    // example "ulimit -f 0"), so that the script around it is not affected.
    std::string shell_setup;
    // Runs once the line's device is there, before the program starts.
    std::function<void(const std::string& line_device)> before_start;
    // An installed program, run where it stands with the files it finds
    // there itself; empty: the build's program copied into the drive
    // directory with the files above.
    std::string installed_program;
    // The user the program runs as ("nobody"); empty: the test's own. The
    // line is opened before, so it is best shared.
    std::string user;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Prepares the drive directory, starts the line's other end and the
    // program. False (with the reason added as a failure) when any of it
    // does not start.
    bool launch(const Launch& how = Launch{});

    // A fresh capture of the pane, kept for the failure report.
    ScreenGrid screen();
    // Waits until pred holds for the screen; adds a failure naming what
    // when it does not.
    bool wait_screen(const std::function<bool(const ScreenGrid&)>& pred, const std::string& what,
                     std::chrono::milliseconds timeout = 5s);
    bool wait_text(int row, int col, const std::string& text, std::chrono::milliseconds timeout = 5s);
    // Until the start-up has ended: "backscroll = " on row 21 and the prompt.
    bool wait_started(std::chrono::milliseconds timeout = 10s);
    // Until the program has ended and the script after it has run.
    bool wait_ended(std::chrono::milliseconds timeout = 10s);
    // Until the simulator has received text as a line from the program.
    bool wait_host_received(const std::string& text, std::chrono::milliseconds timeout = 5s);

    // The input line as shown on row 22 from column 7 (blanks at the end
    // removed).
    std::string input_line();
    // F10, then the second item of the confirmation menu.
    bool exit_through_menu();

    // The wait status of the program, once it has ended.
    std::optional<int> exit_status();
    // Whether the terminal's settings after the program equal those before.
    bool terminal_settings_restored();
    // Everything the pane's programs wrote, escapes included.
    std::string pane_output();
    pid_t program_pid();

    TmuxPane& pane() { return *pane_; }
    HostSimulator& host() { return *host_; }
    RawLine& raw_line() { return *raw_line_; }
    DriveDir& drive() { return *drive_; }

    // The line the script prints before the program starts.
    static const char* const kBeforeMarker;

private:
    std::string run_script(const Launch& how, const std::string& line) const;
    bool start_line_and_pane(const Launch& how);
    void report_failure();

    std::unique_ptr<DriveDir> drive_;
    std::unique_ptr<HostSimulator> host_;
    std::unique_ptr<RawLine> raw_line_;
    std::unique_ptr<TmuxPane> pane_;
    std::optional<ScreenGrid> last_screen_;
    pid_t pid_ = -1;
};

}  // namespace e2e
