/*
 * Checks how the chat program leaves its screen for a DOS command and comes back. The fixture
 * builds a running chat, and an idle callback records the program's state while it waits for the
 * key after the command, then supplies that key. The tests compare this record and the state after
 * the return with what was set up before. The last test runs the whole program without the
 * fixture, to see it end when COMSPEC is not set.
 */
#include <chrono>
#include <filesystem>
#include <string>

#include "app/environment.h"
#include "app/startup.h"
#include "chat/line.h"
#include "chat/log.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/pointer.h"
#include "support/sim_fixture.h"
#include "tools/dos_command.h"
#include "tools/file_view.h"
#include "tools/messages.h"

namespace {

constexpr const char* SELECTION = "C:\\HARUMO\\CHAT.SEL";

// What the program had put away when the command ran (seen while it waits
// for the key after the command).
struct DuringCommand {
    bool seen = false;
    // These three start as true, the opposite of what the test expects, so a record that was never
    // filled in cannot pass.
    bool log_open = true;
    bool keys_programmed = true;
    bool ime_on = true;
    std::string history_file;
};

// A running chat: the log open, the keys programmed, the input front end on,
// a selection file and one registered message.
class DosCommandTest : public SimTest {
protected:
    // Also called by hand in the tests that loop over cases, each time after reset_everything, so
    // that every case starts from the same chat.
    void SetUp() override {
        SimTest::SetUp();
        during = DuringCommand{};
        sim::set_env("COMSPEC", "C:\\COMMAND.COM");
        run_flags.program_dir.set("C:\\HARUMO\\");
        environment_state.env_dir.set("C:\\HARUMO\\");
        environment_record.selection_file.set(SELECTION);
        environment_record.log_mode = 1;
        environment_record.log_path.set("C:\\HARUMO\\");
        environment_record.fep_control = 1;
        environment_record.backlog_lines = 50;
        store_init();
        // Gives the stream something to show, so that a screen not restored after the command
        // differs from the dump taken before.
        for (int i = 1; i <= 30; ++i) store_line(ATTR_WHITE, numbered("talk", i));
        redraw_stream();
        sim::write_file(SELECTION, "first\r\nsecond\r\n");
        load_selection_file();
        ASSERT_EQ(messages.selection_count, 2);
        // The lists are filled from index 1. This one entry is what the history file must hold
        // while the command runs.
        messages.history_list[1].set("hello");
        messages.history_count = 1;
        open_log(false);
        ASSERT_TRUE(log_state.log_open);
        program_keys();
        ime::switch_on();
        // A position the test can recognise when it checks that the cursor was put back.
        scr::set_cursor(22, 12);
    }
    // The key after the command comes once the program waits for it.
    void answer_the_key_prompt() {
        sim::on_idle([this] {
            // Works once: the first idle call takes the record and pushes a key, later ones return
            // false. To use it again a test must clear seen first.
            if (during.seen) return false;
            during.seen = true;
            during.log_open = log_state.log_open;
            during.keys_programmed = kbd::keys_are_programmed();
            during.ime_on = ime::is_on();
            during.history_file = sim::read_file("C:\\HARUMO\\CHAT.MES");
            sim::push_key('x');
            return true;
        });
    }
    // Puts the text straight into the input line, converted by sj, without going through the
    // keyboard.
    void type_command(const char* utf8) { editor.current.line_left.set(sj(utf8)); }
    DuringCommand during;
};

TEST_F(DosCommandTest, RunsTheInputLineWithTheFilesPutAwayAndComesBack) {
    struct Case {
        const char* command;
        const char* prompt_line;
    };
    const Case cases[] = {
        {"type chat.sel", "C:>type chat.sel\r\n"},
        {"", "C:>\r\n"},   // the processor runs on its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        reset_everything();
        SetUp();
        type_command(c.command);
        answer_the_key_prompt();
        // Taken with the command already in the input line, though not redrawn, so the same
        // picture must be back afterwards.
        const std::string screen = sim::dump();
        dos_command();
        EXPECT_EQ(sim::last_command(), sj(c.command));
        // The console is cleared first, then shows the prompt with the command, then the request
        // for a key. An empty command still gives a prompt line.
        EXPECT_EQ(u8(sim::console()), std::string("\x1b[2J\x1b[H") + c.prompt_line + "\r\nなにかキーを押してください:");
        ASSERT_TRUE(during.seen) << "the program waited for a key";
        EXPECT_FALSE(during.log_open);
        EXPECT_FALSE(during.keys_programmed);
        EXPECT_FALSE(during.ime_on);
        EXPECT_EQ(during.history_file, "hello\r\n") << "saved for the command to see";
        // The key pushed at the prompt was used up there and does not reach the chat as input.
        EXPECT_EQ(sim::keys_left(), 0);

        EXPECT_TRUE(log_state.log_open);
        EXPECT_TRUE(kbd::keys_are_programmed());
        EXPECT_TRUE(ime::is_on());
        EXPECT_TRUE(pointer.pointer_shown);
        EXPECT_EQ(sim::dump(), screen);
        EXPECT_EQ(scr::cursor_row(), 22);
        EXPECT_EQ(scr::cursor_col(), 12);
        EXPECT_EQ(current_line(), sj(c.command)) << "the input line keeps the command";
    }
}

TEST_F(DosCommandTest, InputFrontEndIsLeftAloneWhenNotControlled) {
    // With the control setting at 0 and the front end switched off beforehand, a return that
    // switched it on regardless would be caught.
    environment_record.fep_control = 0;
    ime::switch_off();
    type_command("dir");
    answer_the_key_prompt();
    dos_command();
    EXPECT_FALSE(ime::is_on());
}

TEST_F(DosCommandTest, SelectionFileIsReadAgainOnlyWhenItChanged) {
    for (bool changed : {false, true}) {
        SCOPED_TRACE(changed);
        reset_everything();
        SetUp();
        // An entry that only a new reading would replace.
        messages.selection_list[1].set("kept");
        if (changed) {
            sim::write_file(SELECTION, "new one\r\nnew two\r\nnew three\r\n");
            const auto host = sim::host_path(SELECTION);
            // The time is moved on by a minute because two writes in quick succession can carry
            // the same file time, and the change might then go unnoticed.
            std::filesystem::last_write_time(host, std::filesystem::last_write_time(host) + std::chrono::minutes(1));
        }
        type_command("copy other.sel chat.sel");
        answer_the_key_prompt();
        dos_command();
        if (changed) {
            EXPECT_EQ(messages.selection_count, 3);
            EXPECT_EQ(messages.selection_list[1].str(), "new one");
        } else {
            EXPECT_EQ(messages.selection_count, 2);
            EXPECT_EQ(messages.selection_list[1].str(), "kept");
        }
    }
}

TEST_F(DosCommandTest, FileViewIsClosedFirstButAScrollBackViewStays) {
    sim::write_file("C:\\HARUMO\\CHAT3.HLP", "help\r\n");
    show_help_file();
    ASSERT_EQ(upper_mode, UPPER_FILE_VIEW);
    answer_the_key_prompt();
    dos_command();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    // The mode alone would not show that the file behind the view was closed too.
    EXPECT_EQ(file_view.view_handle, -1);

    view_line_back();
    ASSERT_EQ(upper_mode, UPPER_SCROLLBACK);
    const std::string screen = sim::dump();
    // Without this the callback would see the earlier run as answered and give no key to the
    // second command.
    during.seen = false;
    answer_the_key_prompt();
    dos_command();
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
    EXPECT_EQ(sim::dump(), screen);
}

// A plain TEST, so the fixture's SetUp does not run and COMSPEC is not set; the reset has to be
// called here.
TEST(DosCommandWithoutProcessorTest, EndsTheProgramAtOnceWithoutSavingTheSettings) {
    reset_everything();
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", sj("F1 30 DOS\r\nF10 45 終了\r\n"));
    bool ran = false;
    // Types the command and presses F1 once, when the program first waits for input; after that no
    // more keys come.
    sim::on_idle([&ran] {
        if (ran) return false;
        ran = true;
        sim::type("dir");
        sim::push_key(kbd::KEY_PF1);
        return true;
    });
    EXPECT_EQ(run_program(), 1);
    const std::string console = u8(sim::console());
    const std::string message = "環境変数\"COMSPEC\"が有りません。\r\n";
    // Only the end of the console is compared, as other output may come before it. The size is
    // asserted first because a shorter text would make the start position wrap round and substr
    // throw.
    ASSERT_GE(console.size(), message.size());
    EXPECT_EQ(console.substr(console.size() - message.size()), message);
    EXPECT_EQ(sim::last_command(), "") << "nothing ran";
    EXPECT_GE(sim::bells(), 1);
    EXPECT_TRUE(sim::screen_released());
    EXPECT_FALSE(sim::line_is_open());
    // Starts as true, so the check passes only if read_file itself reports that there is no such
    // file.
    bool found = true;
    sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
    EXPECT_FALSE(found) << "the settings are not saved";
}

}  // namespace
