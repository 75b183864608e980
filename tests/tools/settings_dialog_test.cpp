/*
 * Plays scripted keys into the settings dialog and the member menu, and checks the stored record,
 * the screen, the line and the log file. A script is a list of steps: pick chooses in the open
 * menu, see notes what it shows, and keys and typed send input. Steps are prepared before the
 * dialog is called and run while it waits, so what they record is checked only after it returns.
 * Tests that loop reset everything for each case and must then repeat the set-up they need, such
 * as the ESC entry in key_table.
 */
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/screen_save.h"
#include "support/key_script.h"
#include "support/sim_fixture.h"
#include "tools/delimiters.h"
#include "tools/dialogs.h"
#include "tools/messages.h"

namespace {

constexpr uint16_t ESC = 27, CR = 13;

// Moves from the open menu's current item to item n and chooses it; n = 0
// cancels the menu.
Step pick(int n) {
    // The work sits in a lambda because menu_choice() has to be asked when the step runs and the
    // menu is open, not when the script is built. At most one of the two loops pushes keys: from
    // item 3, pick(1) sends UP twice and then CR, and picking the current item sends CR alone.
    return [n] {
        if (n == 0) {
            sim::push_key(ESC);
            return;
        }
        for (int i = menu_choice(); i < n; ++i) sim::push_key(kbd::KEY_DOWN);
        for (int i = menu_choice(); i > n; --i) sim::push_key(kbd::KEY_UP);
        sim::push_key(CR);
    };
}

// What an open menu showed.
struct Seen {
    std::string title;
    int choice = 0;     // the current item
    int left = 0;       // the frame's column
    std::string row22;  // left of where the menus open
};
// The step writes through the pointer later, so the Seen must live until the dialog has returned.
// Trailing blanks are cut from the row, so an empty row22 means that no status message or question
// stands there.
Step see(Seen* into) {
    return [into] {
        into->title = u8(menu.menu_title.view());
        into->choice = menu_choice();
        into->left = menu.menu_left;
        std::string row = sim::text_at(22, 1, 60);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        into->row22 = row;
    };
}

class SettingsDialogTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        key_table[27 + 30] = 13;   // ESC clears, or cancels a prompt
        run_flags.program_dir.set("C:\\HARUMO\\");
    }
    // Steps hold pointers to locals of the test, so nothing may stay hooked to the idle call once
    // the test has ended.
    void TearDown() override { sim::on_idle(nullptr); }


    // Encodes the whole record, so that one comparison catches a change to any stored field.
    static std::vector<uint8_t> record_image() {
        std::vector<uint8_t> image(ENVIRONMENT_SIZE);
        encode_environment(environment_record, image.data());
        return image;
    }
    // Logging with time marks to C:\HARUMO\, and a line in the scroll-back
    // so that asking about the backlog shows.
    static void logging(int mode) {
        EnvironmentRecord& env = environment_record;
        env.log_mode = (int16_t)mode;
        env.time_options = 1;
        env.log_path.set("C:\\HARUMO\\");
        env.backlog_lines = 25;
        store_init();
        store_line(ATTR_WHITE, "earlier");
        // Opening writes the first start mark, so tests that count the marks begin from one.
        open_log(false);
    }
    static std::string log_text(const char* path = "C:\\HARUMO\\CB.C20") { return sim::read_file(path); }
    // Each search starts one character after the last hit, so overlapping hits are counted too.
    static int count(const std::string& text, const std::string& part) {
        int n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(SettingsDialogTest, CancelAtTheFirstMenuChangesNothing) {
    EnvironmentRecord& env = environment_record;
    env.line_speed = 2400;
    env.log_mode = 1;
    env.echo_mode = 1;
    env.selection_file.set("C:\\HARUMO\\CHAT.SEL");
    open_line();
    // Each row carries its own number, so a row put back in the wrong place would show in the dump
    // as well.
    for (int r = 1; r <= 24; ++r) {
        scr::set_cursor(r, 1);
        scr::print("conversation ");
        scr::print_number(r);
    }
    const std::string screen = sim::dump();
    const std::vector<uint8_t> image = record_image();
    const int bells = sim::bells();
    Seen first;
    script({see(&first), pick(0)});
    settings_dialog();
    EXPECT_EQ(first.title, "環境変更");
    EXPECT_EQ(first.choice, 1);
    EXPECT_EQ(record_image(), image);
    EXPECT_EQ(sim::dump(), screen) << "no status message left";
    EXPECT_EQ(layout.status_depth, 0);
    EXPECT_EQ(sim::bells(), bells);
    EXPECT_TRUE(sim::line_is_open());
    EXPECT_EQ(sim::line_speed(), 2400);
}

TEST_F(SettingsDialogTest, MenuSettingsStoreTheItemMinusOne) {
    struct Case {
        int item;   // in the settings menu
        int16_t EnvironmentRecord::*field;
        int16_t before;
        int pick;   // 0 cancels the sub-menu
        int16_t after;
        const char* title;
    };
    // Item 3 of the bell menu stores 2, and a cancelled sub-menu leaves the old value. The log
    // mode is only turned off here; turning it on also opens the log, which has a test of its own.
    const Case cases[] = {
        {3, &EnvironmentRecord::echo_mode, 1, 1, 0, "エコー"},
        {3, &EnvironmentRecord::echo_mode, 0, 2, 1, "エコー"},
        {4, &EnvironmentRecord::use_mouse, 0, 2, 1, "マウス"},
        {4, &EnvironmentRecord::use_mouse, 1, 1, 0, "マウス"},
        {7, &EnvironmentRecord::log_mode, 2, 1, 0, "メッセージ記録"},
        {8, &EnvironmentRecord::show_commands, 1, 1, 0, "コマンド"},
        {9, &EnvironmentRecord::receive_bell, 0, 3, 2, "受信ベル"},
        {9, &EnvironmentRecord::receive_bell, 2, 0, 2, "受信ベル"},
        {9, &EnvironmentRecord::receive_bell, 7, 2, 1, "受信ベル"},   // a damaged value opens on item 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + std::to_string(c.before) + " -> " + std::to_string(c.pick));
        // Settings from the last case would otherwise carry over. The key table is filled in after
        // the reset, because the column of the sub-menu depends on it.
        reset_everything();
        key_table[1] = 36;   // function key 1: the label at column 9
        environment_record.*c.field = c.before;
        Seen sub, back;
        script({pick(c.item), see(&sub), pick(c.pick), see(&back), pick(0)});
        settings_dialog();
        EXPECT_EQ(environment_record.*c.field, c.after);
        EXPECT_EQ(sub.title, c.title);
        // A value from 0 to 2 opens on the value plus one, and anything else on item 1. Choosing
        // then replaces a damaged value: 7 becomes 1 when item 2 is picked.
        EXPECT_EQ(sub.choice, c.before >= 0 && c.before < 3 ? c.before + 1 : 1);
        EXPECT_EQ(sub.left, 9) << "at the label of the dialog's key";
        EXPECT_EQ(back.title, "環境変更");
        EXPECT_EQ(back.choice, c.item) << "reopens on the item chosen last";
        EXPECT_EQ(layout.status_depth, 0);
    }
}

TEST_F(SettingsDialogTest, TheLastItemIsKeptOnlyWhileTheDialogIsOpen) {
    Seen second_call;
    // Opens the sub-menu of item 8, cancels it and leaves the dialog. Within the same call the
    // menu would reopen on 8, but the next call begins at 1 again.
    script({pick(8), pick(0), pick(0)});
    settings_dialog();
    script({see(&second_call), pick(0)});
    settings_dialog();
    EXPECT_EQ(second_call.choice, 1);
}

TEST_F(SettingsDialogTest, LettersDoNotChangeTheIndex) {
    // With letter_select on, a letter chooses at once, in either case: c takes the third item, and
    // B takes the second, which stores 1. The dialog still counts the letter as item 3 and reopens
    // there, just as after the arrow keys.
    environment_record.letter_select = 1;
    environment_record.echo_mode = 0;
    Seen sub, back;
    script({keys({'c'}), see(&sub), keys({'B'}), see(&back), pick(0)});
    settings_dialog();
    EXPECT_EQ(environment_record.echo_mode, 1);
    EXPECT_EQ(sub.title, "エコー");
    EXPECT_EQ(back.choice, 3);
    EXPECT_EQ(u8(menu.menu_items[3].view()), "C エ コ ー");
}

TEST_F(SettingsDialogTest, LineSpeedMenuOpensOnTheSpeedInUse) {
    struct Case {
        int16_t speed;
        int opened_on;
    };
    // Item 1 stands for 0, and items 2 to 5 for 1200 to 9600. The speeds 19200 and 300 are not in
    // the menu and open on item 1, but a cancel must not replace them with what that item stands
    // for.
    const Case cases[] = {{0, 1}, {1200, 2}, {2400, 3}, {4800, 4}, {9600, 5}, {19200, 1}, {300, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        reset_everything();
        environment_record.port = 3;
        environment_record.line_speed = c.speed;
        Seen sub;
        script({pick(6), see(&sub), pick(0), pick(0)});
        settings_dialog();
        EXPECT_EQ(sub.title, "ﾊﾟｿｺﾝ-ﾓﾃﾞﾑ 通信速度(PORT3)");
        EXPECT_EQ(sub.choice, c.opened_on);
        EXPECT_EQ(environment_record.line_speed, c.speed) << "a cancel keeps it";
        EXPECT_FALSE(sim::line_is_open()) << "and leaves the line alone";
    }
}

TEST_F(SettingsDialogTest, LineSpeedMenuNamesALineCodeOtherThanShiftJis) {
    // The name of the code follows the port number. With Shift-JIS the title ends at the port, as
    // the other speed tests show.
    for (auto [code, title] : {std::pair{char_code::Code::utf8, "ﾊﾟｿｺﾝ-ﾓﾃﾞﾑ 通信速度(PORT0 utf-8)"},
                               std::pair{char_code::Code::euc_jp, "ﾊﾟｿｺﾝ-ﾓﾃﾞﾑ 通信速度(PORT0 euc-jp)"}}) {
        reset_everything();
        sim::set_line_code(code);
        Seen sub;
        script({pick(6), see(&sub), pick(0), pick(0)});
        settings_dialog();
        EXPECT_EQ(sub.title, title);
    }
}

TEST_F(SettingsDialogTest, ChosenSpeedReopensTheLine) {
    struct Case {
        int pick;
        int16_t stored;
        int opened_at;
    };
    // the parent's setting: the program opens its own line at 1200
    const Case cases[] = {{1, 0, 1200}, {3, 2400, 2400}, {5, 9600, 9600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        reset_everything();
        // The line starts at 4800, a speed that no case picks, so the speed read afterwards can
        // only come from a reopened line. Record and line may differ: item 1 stores 0, and yet the
        // line runs at 1200.
        environment_record.line_speed = 4800;
        open_line();
        ASSERT_EQ(sim::line_speed(), 4800);
        Seen sub, back;
        script({pick(6), see(&sub), pick(c.pick), see(&back), pick(0)});
        settings_dialog();
        EXPECT_EQ(sub.title, "ﾊﾟｿｺﾝ-ﾓﾃﾞﾑ 通信速度(PORT0)");
        EXPECT_EQ(environment_record.line_speed, c.stored);
        EXPECT_TRUE(sim::line_is_open());
        EXPECT_EQ(sim::line_speed(), c.opened_at);
        EXPECT_EQ(back.row22, "") << "the status message is gone";
        EXPECT_EQ(layout.status_depth, 0);
    }
}

TEST_F(SettingsDialogTest, LogPathChangeReopensTheLogWithoutAskingAboutTheBacklog) {
    struct Case {
        const char* typed;   // after ESC has emptied the line
        const char* log_path;
        const char* new_file;
    };
    // A path without a backslash at its end gets one, but an empty path stays empty. The log then
    // goes to the current directory, here C:\HARUMO, and continues the very file that was just
    // closed.
    const Case cases[] = {
        {"C:\\LOGS", "C:\\LOGS\\", "C:\\LOGS\\CB.C20"},
        {"", "", "C:\\HARUMO\\CB.C20"},   // the current directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        reset_everything();
        key_table[27 + 30] = 13;
        // Writing a file here makes sure that the folder C:\LOGS exists when the log is opened in
        // it.
        sim::write_file("C:\\LOGS\\KEEP", "");
        logging(1);
        std::string prompt;
        Seen back;
        script({pick(1), [&] { prompt = trimmed_row(22); }, keys({ESC}), typed(c.typed), see(&back), pick(0)});
        settings_dialog();
        EXPECT_NE(prompt.find("C:\\HARUMO\\"), std::string::npos) << "the current path to edit: " << prompt;
        EXPECT_EQ(u8(environment_record.log_path.view()), c.log_path);
        EXPECT_TRUE(log_state.log_open);
        EXPECT_EQ(back.row22, "") << "no backlog question";
        EXPECT_EQ(back.choice, 1);
        const std::string old_log = log_text();
        // Closing leaves one end mark in the old log. The new log must finish with a start mark,
        // which begins 16 bytes before the end, so no backlog was written after it.
        EXPECT_EQ(count(old_log, "--+"), 1) << old_log;
        const std::string new_log = log_text(c.new_file);
        EXPECT_EQ(new_log.substr(new_log.size() - 16, 3), "+--") << new_log;
        EXPECT_EQ(count(new_log, "back log"), 0);
    }
}

TEST_F(SettingsDialogTest, CancelledLogPathKeepsTheLogOpen) {
    logging(1);
    // The first ESC empties the line and the second, on the empty line, cancels the prompt. The
    // log may be closed only once a path has been accepted, so no end mark is expected.
    script({pick(1), keys({ESC}), keys({ESC}), pick(0)});
    settings_dialog();
    EXPECT_EQ(u8(environment_record.log_path.view()), "C:\\HARUMO\\");
    EXPECT_TRUE(log_state.log_open);
    EXPECT_EQ(count(log_text(), "--+"), 0) << "not closed";
}

TEST_F(SettingsDialogTest, LogModeClosesTheLogAndReopensItAskingAboutTheBacklog) {
    struct Case {
        int before, pick;
        bool open_after;
        int start_marks;
    };
    // The new mode is the item minus one, so "1 -> 2" sets mode 1 again and still closes and
    // reopens the log. Reopening gives one end mark and two start marks, the first of them from
    // logging(). Turning the log off adds only the end mark.
    const Case cases[] = {
        {1, 2, true, 2},   // the same mode again
        {1, 3, true, 2},
        {2, 1, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.pick));
        reset_everything();
        logging(c.before);
        Seen sub;
        std::string question;
        std::vector<Step> steps = {pick(7), see(&sub), pick(c.pick)};
        // Row 22 is read only where the log reopens, because the backlog question comes up only
        // then.
        if (c.open_after) steps.push_back([&] { question = trimmed_row(22); });
        steps.push_back(keys({ESC}));   // no backlog; or the dialog's end
        script(steps);
        settings_dialog();
        EXPECT_EQ(sub.choice, c.before + 1);
        EXPECT_EQ(environment_record.log_mode, c.pick - 1);
        EXPECT_EQ(log_state.log_open, c.open_after);
        const std::string log = log_text();
        EXPECT_EQ(count(log, "--+"), 1) << log;
        EXPECT_EQ(count(log, "+--1"), c.start_marks) << log;
        if (c.open_after) {
            EXPECT_NE(question.find("バックログを記録しますか"), std::string::npos) << question;
        }
    }
}

TEST_F(SettingsDialogTest, SelectionFileIsReadAgain) {
    struct Case {
        std::vector<const char*> typed;   // prompts answered in turn; ESC empties the line first
        const char* stored;
    };
    // A name without an extension gets .SEL, so "chat" leads to CHAT.SEL, the case of the letters
    // making no difference. "nofile" is not found and the prompt comes again, which is why that
    // case has two answers. "chat.txt" keeps the extension it has.
    const Case cases[] = {
        {{}, "C:\\HARUMO\\CHAT.SEL"},   // accepted unchanged
        {{"chat"}, "chat.SEL"},
        {{"nofile", "chat.txt"}, "chat.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        reset_everything();
        key_table[27 + 30] = 13;
        sim::write_file("C:\\HARUMO\\CHAT.SEL", "one\r\ntwo\r\n");
        sim::write_file("C:\\HARUMO\\chat.txt", "three\r\n");
        environment_record.selection_file.set("C:\\HARUMO\\CHAT.SEL");
        load_selection_file();
        ASSERT_EQ(messages.selection_count, 2);
        messages.selection_count = 0;   // what was read is gone; the file has not changed
        std::string prompt;
        std::vector<Step> steps = {pick(2), [&] { prompt = trimmed_row(21); }};
        if (c.typed.empty()) steps.push_back(keys({CR}));
        for (const char* t : c.typed) {
            steps.push_back(keys({ESC}));
            steps.push_back(typed(t));
        }
        script(steps);
        settings_dialog();
        EXPECT_NE(prompt.find("選択ファイル名　（パス名を付けてもよい）"), std::string::npos) << prompt;
        EXPECT_EQ(u8(environment_record.selection_file.view()), c.stored);
        // CHAT.SEL holds two lines and chat.txt one. A count of 2 after it was set to 0 shows that
        // accepting the prompt reads the file even when neither its name nor its stamp has
        // changed.
        EXPECT_EQ(messages.selection_count, std::string(c.stored) == "chat.txt" ? 1 : 2);
    }
}

TEST_F(SettingsDialogTest, CancelledSelectionFileReadsNothing) {
    sim::write_file("C:\\HARUMO\\CHAT.SEL", "one\r\n");
    environment_record.selection_file.set("C:\\HARUMO\\CHAT.SEL");
    // A cancel must not set off a read although the file exists and its name is set, so the count
    // and the stamp both stay 0.
    script({pick(2), keys({ESC}), keys({ESC}), pick(0)});
    settings_dialog();
    EXPECT_EQ(messages.selection_count, 0);
    EXPECT_EQ(messages.selection_stamp, 0u);
}

TEST_F(SettingsDialogTest, HandleDelimiterChoice) {
    // The groups are separated by blanks, and init_delimiters runs after they are set so that the
    // menu offers them. Unlike the settings stored as item minus one, delimiter_index holds the
    // item number itself: item 2 stores 2 and makes [::] the active delimiter.
    environment_record.handle_delimiters.set(sj("(,) [::] ～<>"));
    environment_record.delimiter_index = 1;
    init_delimiters();
    Seen sub;
    script({pick(5), see(&sub), pick(2), pick(0)});
    settings_dialog();
    EXPECT_EQ(sub.title, "ハンドル区切り選択");
    EXPECT_EQ(environment_record.delimiter_index, 2);
    EXPECT_EQ(u8(environment_record.active_delimiter.view()), "[::]");
}

// ---- the member menu ----

TEST_F(SettingsDialogTest, MemberMenuSettings) {
    struct Case {
        int item;
        int16_t EnvironmentRecord::*field;
        int16_t before;
        int pick;
        int16_t after;
        const char* title;
    };
    // These settings follow the rule of the main dialog, item minus one, so picking item 2 stores
    // 1, and a cancel keeps the 1 that was there.
    const Case cases[] = {
        {2, &EnvironmentRecord::honorific, 0, 2, 1, "敬　称"},
        {2, &EnvironmentRecord::honorific, 1, 0, 1, "敬　称"},
        {3, &EnvironmentRecord::send_selected_member, 0, 2, 1, "送　信"},
        {3, &EnvironmentRecord::send_selected_member, 1, 1, 0, "送　信"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        reset_everything();
        key_table[2] = 25;   // function key 2
        environment_record.*c.field = c.before;
        Seen top, sub, back;
        script({see(&top), pick(c.item), see(&sub), pick(c.pick), see(&back), pick(0)});
        member_menu();
        EXPECT_EQ(top.title, "メンバ");
        EXPECT_EQ(environment_record.*c.field, c.after);
        EXPECT_EQ(sub.title, c.title);
        EXPECT_EQ(sub.choice, c.before + 1);
        EXPECT_EQ(sub.left, top.left) << "both at the label of the menu's key";
        EXPECT_EQ(back.choice, c.item);
    }
}

TEST_F(SettingsDialogTest, MemberClearResetsTheTable) {
    reset_members();
    // The number of fixed entries is read and not written down as a figure, since clearing must go
    // back to exactly that count and not to 0.
    const int fixed = members.member_count;
    add_member(sj("太郎                "));
    ASSERT_EQ(members.member_count, fixed + 1);
    Seen back;
    // Clearing asks for no confirmation: pick(1) is enough, and the menu comes back on the same
    // item.
    script({pick(1), see(&back), pick(0)});
    member_menu();
    EXPECT_EQ(members.member_count, fixed);
    EXPECT_EQ(back.choice, 1);
    EXPECT_EQ(back.row22, "") << "the notice is gone";
    EXPECT_EQ(layout.status_depth, 0);
}

}  // namespace
