/*
 * Drives the message lists, the CHAT.MES history and the member menu on a simulated terminal, and
 * checks what reaches the typeahead queue, the screen and the disk. A test typically writes a file
 * or registers text, schedules keys, calls one function and reads back shared state such as
 * messages, menu and typeahead_queue. Keys have to be scheduled before the call, because an open
 * menu runs until one of them ends it. Time is the simulated clock, so an unchanged clock shows
 * that no menu opened and nothing flashed. The lists count from 1, and a stamp decides whether a
 * load really reads its file.
 */
#include "tools/messages.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/members.h"
#include "platform/terminal/keyboard.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/menu.h"
#include "support/file_size_limit.h"
#include "support/sim_fixture.h"

namespace {

constexpr uint16_t CR = 13, ESC = 27, DOWN = 31;
const char* const SEL_PATH = "C:\\HARUMO\\CHAT.SEL";
const char* const MES_PATH = "C:\\HARUMO\\CHAT.MES";

class MessagesTest : public SimTest {
protected:
    // The base set-up runs first, since the values below are laid over the state it leaves.
    // env_dir is where CHAT.MES is looked for, while the selection file has a full path of its
    // own.
    void SetUp() override {
        SimTest::SetUp();
        environment_state.env_dir.set("C:\\HARUMO\\");
        environment_record.selection_file.set(SEL_PATH);
        environment_record.honorific = 1;
    }

    // Keys pressed while the menu is open (opening it drops what was typed
    // before).
    void press_later(std::initializer_list<uint16_t> keys, uint8_t mods_on_last = 0) {
        // The first key comes 200 ms after the call and the next ones 100 ms apart, so {DOWN, CR}
        // arrives at 200 and 300 ms. Only the last key carries the modifiers, as that is the one
        // that chooses in a menu.
        long long at = sim::now_ms() + 100;
        size_t n = 0;
        for (uint16_t k : keys) sim::push_key_at(at += 100, k, ++n == keys.size() ? mods_on_last : 0);
    }

    // Slot 0 is skipped because entries run from 1 to count. The text is turned into UTF-8 so that
    // it can be compared with the literals in the tests.
    static std::vector<std::string> listed(const Field<73>* list, int count) {
        std::vector<std::string> out;
        for (int i = 1; i <= count; ++i) out.push_back(u8(list[i].view()));
        return out;
    }
    std::vector<std::string> selection() { return listed(messages.selection_list, messages.selection_count); }
    std::vector<std::string> history() { return listed(messages.history_list, messages.history_count); }
    std::string queued() { return u8(typeahead_queue.view()); }

    // Puts the whole text into the left half and empties the right one, because register_message
    // joins both halves and would otherwise add what an earlier step left there.
    void register_text(const std::string& utf8) {
        editor.current.line_left.set(sj(utf8));
        editor.current.line_right.clear();
        register_message();
    }

    // The file's modification time put back to what it was, so that a
    // rewrite looks unchanged.
    static std::filesystem::file_time_type mtime(const char* path) {
        return std::filesystem::last_write_time(sim::host_path(path));
    }
    static void set_mtime(const char* path, std::filesystem::file_time_type t) {
        std::filesystem::last_write_time(sim::host_path(path), t);
    }
};

// ---- the selection file ----

TEST_F(MessagesTest, SelectionFileKeepsTheFirstFortyNonBlankLines) {
    // Nine groups of five messages are each followed by five lines that count as blank. If one of
    // these took an entry, m40 would not be the fortieth. The lines m41 to m45 lie beyond the
    // limit and are dropped without a bell.
    std::string file;
    for (int i = 1; i <= 45; ++i) {
        file += numbered("m", i) + "\r\n";
        if (i % 5 == 0) file += "\r\n   \r\n,,\r\n　，\r\n\t\r\n";
    }
    sim::write_file(SEL_PATH, sj(file));
    // A remembered place other than 1 is needed to see that a real load puts it back to 1.
    messages.selection_last = 7;
    load_selection_file();
    std::vector<std::string> want;
    for (int i = 1; i <= 40; ++i) want.push_back(numbered("m", i));
    EXPECT_EQ(selection(), want);
    EXPECT_EQ(messages.selection_last, 1);
    EXPECT_NE(messages.selection_stamp, 0u);
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(MessagesTest, SelectionLinesAreTrimmedAtTheEndAndFitted) {
    // Both long lines exceed the 73 bytes of an entry. The letters are cut at exactly 73, but kana
    // take two bytes each in Shift-JIS, so that cut falls back to 72 rather than keep half a
    // character.
    const std::string a100(100, 'a');
    std::string kana40;
    for (int i = 0; i < 40; ++i) kana40 += "あ";
    std::string kana36;
    for (int i = 0; i < 36; ++i) kana36 += "あ";
    struct Case {
        std::string line, entry;
    };
    const Case cases[] = {
        {"こんにちは、", "こんにちは"},
        {"はい，", "はい"},
        {"ﾊｲ､", "ﾊｲ"},
        {"ok , 　\t", "ok"},
        {"  indented", "  indented"},       // only the end is trimmed
        {"a\x01" "b\x1b" "c", "abc"},       // control characters dropped
    };
    std::string file;
    for (const Case& c : cases) file += c.line + "\r\n";
    // Three kinds of line end meet here, CR LF, LF alone and the end of the file, and each must
    // finish an entry.
    file += a100 + "\r\n" + kana40 + "\n";
    file += "last line without LF";
    sim::write_file(SEL_PATH, sj(file));
    load_selection_file();
    std::vector<std::string> want;
    for (const Case& c : cases) want.push_back(c.entry);
    want.push_back(std::string(73, 'a'));
    want.push_back(kana36);  // the 37th would need columns 73 and 74
    want.push_back("last line without LF");
    EXPECT_EQ(selection(), want);
}

TEST_F(MessagesTest, TabIsExpandedBeforeTheLineIsCut) {
    sim::write_file(SEL_PATH, "\t" + std::string(100, 'x') + "\r\n");
    load_selection_file();
    ASSERT_EQ(messages.selection_count, 1);
    // The width of the tab is left open, but at least two blanks prove that it was expanded and
    // not just replaced by one. With 8 blanks, for instance, 65 letters would remain, and the
    // entry is 73 columns long either way.
    const std::string entry = messages.selection_list[1].str();
    // The blanks of the tab count towards the 73 columns.
    const size_t blanks = entry.find_first_not_of(' ');
    ASSERT_GE(blanks, 2u) << entry;
    EXPECT_EQ(entry.substr(blanks), std::string(73 - blanks, 'x'));
}

TEST_F(MessagesTest, UnreadableSelectionFileIsReportedAndTheListKept) {
    sim::write_file(SEL_PATH, "kept\r\n");
    load_selection_file();
    ASSERT_EQ(selection(), std::vector<std::string>{"kept"});
    // Whichever way the file cannot be opened, the outcome is the same: one bell, a message that
    // stays for one simulated second, and the old list left as it was.
    const char* const paths[] = {"C:\\HARUMO\\NONE.SEL", "C:\\NODIR\\CHAT.SEL", "Q:\\CHAT.SEL", ""};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        environment_record.selection_file.set(path);
        messages.selection_stamp = 0;
        const int bells = sim::bells();
        const long long start = sim::now_ms();
        load_selection_file();
        EXPECT_EQ(sim::bells(), bells + 1) << "message box";
        EXPECT_EQ(sim::now_ms() - start, 1000);
        EXPECT_EQ(selection(), std::vector<std::string>{"kept"});
    }
}

TEST_F(MessagesTest, MissingSelectionFileLeavesMessageSelectionIdle) {
    load_selection_file();
    EXPECT_EQ(sim::bells(), 1);
    // The old typeahead must be gone afterwards, as select_message empties the queue even when
    // there is nothing to choose from.
    typeahead_queue.set("x");
    // This CR would end a menu opened by mistake, but only 200 ms later, so the clock check below
    // would notice it.
    press_later({CR});
    const long long start = sim::now_ms();
    select_message();
    EXPECT_EQ(sim::now_ms(), start) << "no menu";
    EXPECT_EQ(menu.menu_count, 0);
    EXPECT_EQ(queued(), "");
}

TEST_F(MessagesTest, SelectionFileIsReadAgainOnlyWhenItsStampChanged) {
    // The stamp follows the file's modification time and not its contents. The first rewrite gets
    // the old time back and goes unnoticed, and the remembered place stays at 3. An hour's
    // difference makes the load read again and go back to entry 1.
    sim::write_file(SEL_PATH, "first\r\nsecond\r\nthird\r\n");
    load_selection_file();
    const auto written = mtime(SEL_PATH);
    messages.selection_last = 3;

    sim::write_file(SEL_PATH, "changed\r\n");
    set_mtime(SEL_PATH, written);
    load_selection_file();
    EXPECT_EQ(selection(), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(messages.selection_last, 3);

    set_mtime(SEL_PATH, written + std::chrono::hours(1));
    load_selection_file();
    EXPECT_EQ(selection(), std::vector<std::string>{"changed"});
    EXPECT_EQ(messages.selection_last, 1);

    // A cleared stamp (a new file name was entered) always reads.
    sim::write_file(SEL_PATH, "again\r\n");
    // The time is the same as at the last load, so only the cleared stamp can cause this read.
    set_mtime(SEL_PATH, written + std::chrono::hours(1));
    messages.selection_stamp = 0;
    load_selection_file();
    EXPECT_EQ(selection(), std::vector<std::string>{"again"});
}

// ---- message selection ----

TEST_F(MessagesTest, EscapesBecomeControlKeys) {
    // A % becomes CR, a ^ becomes ESC, and a backslash takes the next whole character literally.
    // The scan has to step by characters: 表 is 95h 5Ch in Shift-JIS, and its second byte looks
    // like a backslash. Read byte by byte, it would quote the real backslash after it and leave
    // the % to become a CR.
    struct Case {
        std::string entry, typed;
    };
    const Case cases[] = {
        {"こんにちは%", "こんにちは\r"},
        {"100\\%", "100%"},
        {"a^b", "a\x1b" "b"},
        {"\\^\\\\", "^\\"},
        {"\\あ", "あ"},
        {"end\\", "end\\"},  // nothing left to quote: the backslash itself
        // 5Ch as the second byte of a character quotes nothing
        {"ソ%", "ソ\r"},
        {"表\\%", "表%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(u8(expand_escapes(sj(c.entry))), c.typed);
    }
}

TEST_F(MessagesTest, ChosenMessageIsQueuedWithItsEscapesAndRemembered) {
    sim::write_file(SEL_PATH, sj("こんにちは%\r\n100\\%\r\n^\r\n"));
    load_selection_file();
    // The menu opens on entry 1, so DOWN and CR take the second line, whose backslash keeps the %
    // from becoming a CR.
    press_later({DOWN, CR});
    select_message();
    EXPECT_EQ(u8(menu.menu_title.view()), "メッセージ選択");
    EXPECT_EQ(menu.menu_count, 3);
    EXPECT_EQ(queued(), "100%");
    EXPECT_EQ(messages.selection_last, 2);

    // The queue still holds 100% from the last choice, so this also shows that a cancelled menu
    // leaves it empty.
    press_later({ESC});
    select_message();
    EXPECT_EQ(queued(), "") << "cancelled: nothing queued";
    EXPECT_EQ(messages.selection_last, 2);

    press_later({DOWN, DOWN, CR});  // from the second, past the end, to the first
    select_message();
    EXPECT_EQ(queued(), "こんにちは\r");
    EXPECT_EQ(messages.selection_last, 1);
}

// ---- registered messages ----

TEST_F(MessagesTest, RegisteringKeepsTheWholeInputLineTrimmedAndFitted) {
    // The two halves are stored as one entry, with the comma and the blank cut off its end. Only
    // the stored copy is trimmed, so the user can go on editing the line.
    editor.current.line_left.set(sj("前半"));
    editor.current.line_right.set(sj("後半、 "));
    const long long start = sim::now_ms();
    register_message();
    EXPECT_EQ(history(), std::vector<std::string>{"前半後半"});
    EXPECT_EQ(sim::now_ms() - start, 500) << "the flash";
    EXPECT_EQ(u8(current_line()), "前半後半、 ") << "the input line stays";

    register_text(std::string(100, 'z'));
    EXPECT_EQ(history().back(), std::string(73, 'z'));
    EXPECT_EQ(messages.history_last, 2);

    // Text that is blank after trimming is turned away before the flash, so neither the count nor
    // the clock moves.
    for (const char* blank : {"", "  ", "，、"}) {
        const long long before = sim::now_ms();
        register_text(blank);
        EXPECT_EQ(messages.history_count, 2) << blank;
        EXPECT_EQ(sim::now_ms(), before) << "no flash for " << blank;
    }
}

TEST_F(MessagesTest, SecretBeingTypedIsNotRegistered) {
    // Masked text may not enter the history, since save_history writes the entries to CHAT.MES in
    // plain form. The refusal rings once, and the same text is accepted as soon as the mask is
    // off.
    editor.masked = true;
    register_text("hunter2");
    EXPECT_EQ(messages.history_count, 0);
    EXPECT_EQ(sim::bells(), 1);
    editor.masked = false;
    register_text("hunter2");
    EXPECT_EQ(messages.history_count, 1);
}

TEST_F(MessagesTest, SixtyFirstRegistrationDropsTheOldestAndMenuOpensOnIt) {
    // The list holds 60 entries. The 61st pushes out r01 and moves the others down by one, so r61
    // sits at 60, where history_last points, and a bare CR picks it.
    for (int i = 1; i <= 61; ++i) register_text(numbered("r", i));
    ASSERT_EQ(messages.history_count, 60);
    EXPECT_EQ(history().front(), "r02");
    EXPECT_EQ(history().back(), "r61");
    EXPECT_EQ(messages.history_last, 60);

    press_later({CR});
    select_history();
    EXPECT_EQ(queued(), "r61");
}

TEST_F(MessagesTest, HistoryEntryIsQueuedWithoutEscapeConversion) {
    // Registered text goes back as it was typed. Unlike select_message, select_history does not
    // turn % into CR or ^ into ESC, so such an entry does not send itself.
    register_text("50%^\\");
    register_text("other");
    press_later({DOWN, CR});  // from the newest round to the oldest
    select_history();
    EXPECT_EQ(queued(), "50%^\\");
    EXPECT_EQ(messages.history_last, 1);

    press_later({ESC});
    select_history();
    EXPECT_EQ(queued(), "");
    EXPECT_EQ(messages.history_last, 1);
}

TEST_F(MessagesTest, EmptyHistoryOpensNothing) {
    press_later({CR});
    const long long start = sim::now_ms();
    select_history();
    EXPECT_EQ(sim::now_ms(), start);
    EXPECT_EQ(menu.menu_count, 0);
    EXPECT_EQ(queued(), "");
}

// ---- CHAT.MES ----

TEST_F(MessagesTest, HistoryFileLoadsItsLastSixtyMessages) {
    // The history keeps the end of a long file, where the selection list keeps the beginning. Of
    // 70 messages h01 to h10 fall out. The blank line after each tenth message takes no entry, or
    // the list would begin later than h11.
    std::string file;
    for (int i = 1; i <= 70; ++i) file += numbered("h", i) + (i % 10 == 0 ? "\r\n \r\n" : "\r\n");
    sim::write_file(MES_PATH, file);
    load_history();
    std::vector<std::string> want;
    for (int i = 11; i <= 70; ++i) want.push_back(numbered("h", i));
    EXPECT_EQ(history(), want);
    EXPECT_EQ(messages.history_last, 60);
}

TEST_F(MessagesTest, MissingHistoryFileLoadsNothingSilently) {
    // Unlike a missing selection file, a missing history rings no bell. What is already in memory
    // stays.
    register_text("kept");
    load_history();
    EXPECT_EQ(history(), std::vector<std::string>{"kept"});
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(MessagesTest, SavedHistoryReadsBackAndIsNotReloadedByItsOwnSave) {
    register_text("one");
    register_text("二つ目");
    save_history();
    bool found = false;
    EXPECT_EQ(u8(sim::read_file(MES_PATH, &found)), "one\r\n二つ目\r\n");
    EXPECT_TRUE(found);

    // The stamp of the save: loading after it keeps what is in memory.
    register_text("three");
    // If the save did not note the stamp, this load would take the file for a new one and replace
    // the list, losing three.
    load_history();
    EXPECT_EQ(history(), (std::vector<std::string>{"one", "二つ目", "three"}));

    // A fresh run reads what was saved.
    messages_reset();
    // messages_reset forgets the stamp along with the lists, so the same file is read this time.
    load_history();
    EXPECT_EQ(history(), (std::vector<std::string>{"one", "二つ目"}));
    EXPECT_EQ(messages.history_last, 2);
}

TEST_F(MessagesTest, DamagedHistoryLinesAreKeptAsTheyReadBack) {
    // A lead byte without its trail, a tab at the end of what is kept.
    sim::write_file(MES_PATH, std::string("ab\x83\x00" "c\r\n" "end\xff\t\x10\r\n" "last\xea", 20));
    // The length 20 given above keeps the NUL inside the text, where a plain literal would end.
    // Loading drops broken pairs and control characters: 83h 00h vanishes from the first line, and
    // in the second the tab is trimmed because only the dropped 10h followed it.
    load_history();
    const std::vector<std::string> kept{"abc", "end", "last"};
    EXPECT_EQ(history(), kept);
    // Saving writes the repaired entries, and loading them again changes nothing more.
    save_history();
    EXPECT_EQ(sim::read_file(MES_PATH), "abc\r\nend\r\nlast\r\n");
    messages_reset();
    load_history();
    EXPECT_EQ(history(), kept);
}

TEST_F(MessagesTest, EmptyHistoryLeavesTheFileAlone) {
    // With no entries the save is skipped altogether, so a file from an earlier run is neither
    // emptied nor removed.
    sim::write_file(MES_PATH, "old\r\n");
    save_history();
    EXPECT_EQ(sim::read_file(MES_PATH), "old\r\n");

    std::filesystem::remove(sim::host_path(MES_PATH));
    save_history();
    // Starts out true, so that only read_file itself can report the file as missing.
    bool found = true;
    sim::read_file(MES_PATH, &found);
    EXPECT_FALSE(found) << "nothing to write, no file made";
}

TEST_F(MessagesTest, HistoryThatCannotBeSavedIsDroppedSilently) {
    // The folder for CHAT.MES does not exist. The save gives up without a bell, and the entries
    // stay in memory.
    environment_state.env_dir.set("C:\\NODIR\\");
    register_text("one");
    save_history();
    EXPECT_EQ(sim::bells(), 0);
    EXPECT_EQ(history(), std::vector<std::string>{"one"});
}

TEST_F(MessagesTest, FailedSaveLeavesTheOldHistoryWholeOrNone) {
    for (bool had_file : {true, false}) {
        // Both rounds share one fixture object, so the state is reset and set up by hand.
        // Otherwise the second round would still find the file and the entries of the first.
        reset_everything();
        SetUp();
        if (had_file) sim::write_file(MES_PATH, "old\r\n");
        // Taken before the save, so that a helper file left in the folder would show as an extra
        // name.
        const auto names_before = host_names_in(sim::host_path("C:\\HARUMO"));
        for (int i = 1; i <= 20; ++i) register_text(numbered("message ", i));
        {
            // Each entry needs 12 bytes with its CR LF, 240 for all 20, so the limit is reached
            // within the ninth line. The inner block ends the life of the limit before the checks
            // run.
            FileSizeLimit limit(100);  // room for a few of the lines only
            save_history();
        }
        bool found = false;
        std::string back = sim::read_file(MES_PATH, &found);
        EXPECT_EQ(found, had_file);
        if (had_file) {
            EXPECT_EQ(back, "old\r\n");
        }
        EXPECT_EQ(host_names_in(sim::host_path("C:\\HARUMO")), names_before) << "nothing left behind";
        EXPECT_EQ(sim::bells(), 0) << "silently";
    }
}

// ---- members ----

TEST_F(MessagesTest, AddressFormAddsTheHonorificWhenMissing) {
    // An address is ＞ and the trimmed name, followed by さん if the setting is on and the name has
    // no such ending yet. Full-width ＡＬＬ is exempt, half-width ALL is not. Endings are compared by
    // characters: 奄ｳん is 89h 82h B3h 82h F1h, whose last four bytes equal さん, and still it gets
    // one. A name of blanks gives no address at all.
    struct Case {
        std::string name;
        int honorific;
        std::string address;
    };
    const Case cases[] = {
        {"太郎", 1, "＞太郎さん"},
        {"太郎", 0, "＞太郎"},
        {"ＡＬＬ", 1, "＞ＡＬＬ"},
        {"皆さん", 1, "＞皆さん"},
        {"花子様", 1, "＞花子様"},
        {"ｹﾝｻﾝ", 1, "＞ｹﾝｻﾝ"},
        {"ゆきちゃん", 1, "＞ゆきちゃん"},
        {"ﾕｷﾁｬﾝ", 1, "＞ﾕｷﾁｬﾝ"},
        {"次郎くん", 1, "＞次郎くん"},
        {"ｼﾞﾛｳｸﾝ", 1, "＞ｼﾞﾛｳｸﾝ"},
        {"お嬢さま", 1, "＞お嬢さま"},
        {"ｵｼﾞｮｳｻﾏ", 1, "＞ｵｼﾞｮｳｻﾏ"},
        {"おっちゃんはん", 1, "＞おっちゃんはん"},
        {"山田君", 1, "＞山田君"},
        {"殿", 1, "＞殿"},
        {"さ", 1, "＞ささん"},
        {"ALL", 1, "＞ALLさん"},
        {"  太郎　 ", 1, "＞太郎さん"},
        // the last bytes spell さん, the last characters do not
        {"奄ｳん", 1, "＞奄ｳんさん"},
        {"   ", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.honorific));
        environment_record.honorific = (int16_t)c.honorific;
        std::string name = sj(c.name);
        // Pads the name with blanks to 20 bytes, which address_form has to trim again. std::max
        // keeps a longer name from being cut.
        name.resize(std::max<size_t>(name.size(), 20), ' ');
        EXPECT_EQ(u8(address_form(name)), c.address);
    }
}

class MemberSelectionTest : public MessagesTest {
protected:
    void SetUp() override {
        MessagesTest::SetUp();
        // The reset leaves two fixed entries, so 太郎 becomes entry 3 and 花子 entry 4.
        reset_members();
        add_member(sj("太郎"));
        add_member(sj("花子"));
    }
};

TEST_F(MemberSelectionTest, ChosenMemberIsSentAsAnAddressAndRemembered) {
    // The menu opens on entry 1, and two steps down reach 太郎. The CR queued behind the address
    // sends it. The next menu opens on 3, so a single step reaches 花子.
    press_later({DOWN, DOWN, CR});
    select_member();
    EXPECT_EQ(u8(menu.menu_title.view()), "メンバ選択");
    EXPECT_EQ(menu.menu_count, 4);
    EXPECT_EQ(queued(), "＞太郎さん\r");
    EXPECT_EQ(members.member_last, 3);

    press_later({DOWN, CR});
    select_member();
    EXPECT_EQ(queued(), "＞花子さん\r");
    EXPECT_EQ(members.member_last, 4);

    press_later({ESC});
    select_member();
    EXPECT_EQ(queued(), "");
    EXPECT_EQ(members.member_last, 4);
}

TEST_F(MemberSelectionTest, CtrlTurnsTheSendSettingRound) {
    // CTRL held with the choosing key reverses send_selected_member for that one choice. Setting 0
    // adds the CR unless CTRL is held, and setting 1 adds it only with CTRL.
    struct Case {
        int send_selected_member;
        bool ctrl;
        const char* queued;
    };
    const Case cases[] = {
        {0, false, "＞ＡＬＬ\r"},
        {0, true, "＞ＡＬＬ"},
        {1, false, "＞ＡＬＬ"},
        {1, true, "＞ＡＬＬ\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.send_selected_member) + (c.ctrl ? " CTRL" : ""));
        environment_record.send_selected_member = (int16_t)c.send_selected_member;
        // Each round remembers entry 2, so the place is put back to 1 for DOWN to reach ＡＬＬ again.
        members.member_last = 1;
        press_later({DOWN, CR}, c.ctrl ? kbd::CTRL : 0);
        select_member();
        EXPECT_EQ(queued(), c.queued);
    }
}

TEST_F(MemberSelectionTest, NoMembersOpensNothing) {
    members.member_count = 0;
    press_later({CR});
    const long long start = sim::now_ms();
    select_member();
    EXPECT_EQ(sim::now_ms(), start);
    EXPECT_EQ(queued(), "");
}

TEST_F(MemberSelectionTest, ChoosingWithoutTheFixedEntries) {
    // The call below leaves out the two fixed entries, so the remembered entry 2 is not in its
    // menu. It opens on 太郎 instead, and DOWN leads to 花子.
    members.member_last = 2;
    press_later({DOWN, CR});
    const std::string handle = choose_member(sj("ウインド登録"), 24, 70, true);
    EXPECT_EQ(u8(menu.menu_title.view()), "ウインド登録");
    EXPECT_EQ(menu.menu_count, 2);
    std::string want = sj("花子");
    want.resize(20, ' ');
    EXPECT_EQ(handle, want) << "opens on the first listed, gives the padded handle";
    EXPECT_EQ(members.member_last, 2) << "remembers nothing";

    press_later({ESC});
    EXPECT_EQ(choose_member(sj("ウインド登録"), 24, 70, true), "");

    members.member_count = 2;
    press_later({CR});
    const long long start = sim::now_ms();
    EXPECT_EQ(choose_member(sj("ウインド登録"), 24, 70, true), "");
    EXPECT_EQ(sim::now_ms(), start) << "only the fixed entries: no menu";
}

}  // namespace
