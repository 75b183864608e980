/*
 * Checks the table of chat members and the two dialogs built on it. Names enter through add_member
 * when somebody speaks, or through capture_userlist, which follows the host's list line by line
 * and also brings IDs. The state userlist_state goes from 0 (nothing expected) to 1 when a list
 * command is sent, to 2 at the header, and back to 0 at the first line that is no entry. Entries 1
 * and 2 are fixed, so the first name added is entry 3 and an otherwise empty table has a count of
 * 2. The dialogs block until they are done, so their keys come from the sim's idle hook.
 */
#include "chat/members.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/received.h"
#include "foundation/run_flags.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"

namespace {

constexpr uint16_t CR = 13, ESC = 27;
constexpr uint16_t UP = kbd::KEY_UP, DOWN = kbd::KEY_DOWN;
// The codes of the function keys follow one another, so PF13 lies twelve after PF1.
constexpr uint16_t PF13 = kbd::KEY_PF1 + 12;

// Handles are kept in 20 bytes filled up with blanks, and this gives the same form for comparing.
// It cuts longer text at 20 bytes without regard to two-byte characters.
std::string padded(std::string s) {
    s.resize(20, ' ');
    return s;
}

// An ID is eight bytes without an end mark, so the length is given explicitly. That also keeps
// zero bytes in the string, which id_empty needs: no ID means eight of them.
std::string id_of(int entry) { return std::string((const char*)members.member_ids[entry], 8); }
bool id_empty(int entry) { return id_of(entry) == std::string(8, '\0'); }

class MembersTest : public SimTest {
protected:
    int waits = 0;   // how often the last dialog waited for a key

    void SetUp() override {
        SimTest::SetUp();
        environment_record.echo_mode = 1;   // nothing to take off the line after sending
        environment_record.receive_bell = 0;
        key_table[13] = 13;                 // PF13: clear the line, or cancel an empty prompt
        init_editor();
        open_line();
        reset_members();
    }

    // Runs a dialog, handing it the next key each time it waits (after
    // at_wait has looked at the screen); with the keys used up it gets ESC
    // until it gives up.
    void run_dialog(void (*dialog)(), std::vector<uint16_t> keys, std::function<void()> at_wait = nullptr) {
        waits = 0;
        size_t next = 0;
        int escapes = 0;
        // The hook runs inside dialog(), whenever it waits. at_wait comes before the key is
        // pushed, so it sees the screen the key will act on. Once the scripted keys are used up
        // five escapes follow, then false, so a dialog that fails to end has no endless supply of
        // keys; the check below reports even one such escape.
        sim::on_idle([&] {
            ++waits;
            if (at_wait) at_wait();
            if (next < keys.size()) {
                sim::push_key(keys[next++]);
            } else {
                if (++escapes > 5) return false;
                sim::push_key(ESC);
            }
            return true;
        });
        dialog();
        sim::on_idle(nullptr);
        EXPECT_EQ(escapes, 0) << "the dialog waited for more keys than scripted";
    }

    // The host's user list with the given entry lines, after a /U.
    static void capture_list(const std::vector<std::string>& entries) {
        // State 1 is set by hand in place of sending the command. The header then clears the
        // table, so each call starts from the fixed entries. The list is left open: without a line
        // that is no entry, the state is still 2 afterwards.
        members.userlist_state = 1;
        capture_userlist("No. CH ID HANDLE");
        for (const std::string& e : entries) capture_userlist(e);
    }
};

// ---- speakers ----

TEST_F(MembersTest, EachNewHandleGetsOneEntryAndOneNewcomerBell) {
    struct Case {
        int16_t bell;
        std::vector<std::string> handles;
        int entries_added;
        int bells;
    };
    const Case cases[] = {
        {2, {"Taro", "Taro"}, 1, 1},
        {2, {"Taro", "Taro        "}, 1, 1},     // the table compares blank-padded handles
        {2, {"Taro", "Hanako", "Taro"}, 2, 2},
        {2, {sj("皆さん"), sj("ＡＬＬ")}, 0, 0},   // the fixed entries are members too
        {1, {"Taro", "Hanako"}, 2, 0},            // bell on every remark is rung elsewhere
        {0, {"Taro"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(u8(c.handles.front()) + " bell " + std::to_string(c.bell));
        // The table is set up again after the general reset, and the bell mode only after that, so
        // each case counts the bells of its own names. Only mode 2 rings for a newcomer.
        reset_everything();
        reset_members();
        environment_record.receive_bell = c.bell;
        for (const std::string& h : c.handles) add_member(h);
        // The 2 stands for the fixed entries. Naming one of them adds nothing and rings nothing.
        EXPECT_EQ(members.member_count, 2 + c.entries_added);
        EXPECT_EQ(sim::bells(), c.bells);
        if (c.entries_added > 0) {
            EXPECT_EQ(members.member_handles[3].view(), padded(c.handles.front()));
        }
    }
}

TEST_F(MembersTest, FullTableTakesNobodyAndRingsNoBell) {
    for (int i = 3; i <= MEMBER_MAX; ++i) add_member(numbered("m", i));
    ASSERT_EQ(members.member_count, MEMBER_MAX);
    // The newcomer bell is switched on only after the table has been filled, so the count is still
    // 0. A name that finds no room must neither ring nor overwrite the last entry.
    environment_record.receive_bell = 2;
    add_member("Newcomer");
    EXPECT_EQ(members.member_count, MEMBER_MAX);
    EXPECT_EQ(sim::bells(), 0);
    EXPECT_EQ(members.member_handles[MEMBER_MAX].view(), padded(numbered("m", MEMBER_MAX)));
}

TEST_F(MembersTest, LongHandleIsCutWithoutSplittingACharacter) {
    add_member("ABCDEFGHIJKLMNOPQRSTUVWXY");
    // Nineteen letters leave one byte, but the next character takes two. Half of it must not be
    // stored, so the last place becomes a blank.
    add_member(std::string(19, 'x') + sj("太郎"));
    EXPECT_EQ(members.member_handles[3].view(), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(members.member_handles[4].view(), std::string(19, 'x') + " ");
}

// ---- reset ----

TEST_F(MembersTest, ResetLeavesTheFixedEntriesAlone) {
    struct Case {
        bool offline;
        std::string id1, id2;
    };
    const Case cases[] = {{false, std::string(8, '\0'), std::string(8, '\0')}, {true, "NIF01111", "NIF02222"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offline);
        // Set before any reset, since resetting the table is what gives the fixed entries their
        // test IDs when offline.
        offline_test = c.offline;
        // Puts Taro with an ID into entry 3 and Hanako into entry 4. After the reset the count
        // alone would hide an ID left behind in entry 3, so the bytes themselves are checked
        // below.
        capture_list({"1 2 NIF00123 Taro"});
        add_member("Hanako");
        members.member_last = 4;
        // With the newcomer bell on, putting the fixed entries back could ring. The count must not
        // move, and the setting itself must come out unchanged.
        environment_record.receive_bell = 2;
        const int bells = sim::bells();
        reset_members();
        EXPECT_EQ(members.member_count, 2);
        EXPECT_EQ(members.member_handles[1].view(), padded(sj("皆さん")));
        EXPECT_EQ(members.member_handles[2].view(), padded(sj("ＡＬＬ")));
        EXPECT_EQ(id_of(1), c.id1);
        EXPECT_EQ(id_of(2), c.id2);
        EXPECT_TRUE(id_empty(3)) << "a later speaker in entry 3 must not inherit Taro's ID";
        EXPECT_EQ(members.member_last, 1);
        EXPECT_EQ(sim::bells(), bells) << "the fixed entries are no newcomers";
        EXPECT_EQ(environment_record.receive_bell, 2);
    }
}

// ---- the user list ----

TEST_F(MembersTest, UserListReplacesTheTableUntilALineIsNoEntry) {
    add_member("Old");
    members.userlist_state = 1;
    // While the header is awaited other lines may come, such as the echo of the command. They
    // neither end the waiting nor touch the table, so "Old" is still there and the count is 3.
    capture_userlist(sj("[a:b:Old]/U を送りました"));
    EXPECT_EQ(members.userlist_state, 1) << "lines before the header are awaited past";
    EXPECT_EQ(members.member_count, 3);

    // The header, not the command, empties the table. If the host does not answer, the names known
    // so far are kept.
    capture_userlist("No. CH ID HANDLE");
    EXPECT_EQ(members.userlist_state, 2);
    EXPECT_EQ(members.member_count, 2);

    // The handle is the whole rest of the line, so the blank inside the first one belongs to it.
    // In the second, the blanks in front and the double-byte blank behind are taken off.
    capture_userlist(sj("1 2 NIF00123 太郎 さん"));
    capture_userlist(sj("2 1 NIF00456   花子　"));
    ASSERT_EQ(members.member_count, 4);
    EXPECT_EQ(id_of(3), "NIF00123");
    EXPECT_EQ(members.member_handles[3].view(), padded(sj("太郎 さん")));
    EXPECT_EQ(id_of(4), "NIF00456");
    EXPECT_EQ(members.member_handles[4].view(), padded(sj("花子")));

    // The host's closing line has no ID as its third word, and that alone ends the list. The
    // well-formed entry after it must then be ignored.
    capture_userlist(sj("以上 2 名です"));
    EXPECT_EQ(members.userlist_state, 0);
    capture_userlist("3 1 NIF00789 Jiro");
    EXPECT_EQ(members.member_count, 4) << "the capture has ended";
}

TEST_F(MembersTest, EntryLineNeedsAUserIdAsItsThirdWord) {
    struct Case {
        const char* line;   // UTF-8
        const char* handle; // nullptr: the line ends the list
    };
    // The third word must be eight single-byte characters, the last five a number. In ABC-1234
    // these five are "-1234", which counts; in NIF0-123 they are "0-123", which does not. A
    // missing handle still makes an entry, with a blank name. In "1 NIF00123 Taro" the ID is only
    // the second word, so the line ends the list.
    const Case cases[] = {
        {"1 2 NIF00123 Taro", "Taro"},
        {"1,2,ABC-1234,Taro", "Taro"},         // a minus sign belongs to the number
        {"1 2 ｱｲｳ01234 Taro", "Taro"},          // half-width katakana are single-byte
        {"1 2 NIF00123", ""},
        {"1 2 NIF00123 ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        {"1 2 NIF00123  Taro Yamada  ", "Taro Yamada"},
        {"", nullptr},
        {"1 2", nullptr},
        {"1 2 NIF0012 Taro", nullptr},          // seven characters
        {"1 2 NIF001234 Taro", nullptr},        // nine
        {"1 2 NIFA0123 Taro", nullptr},         // the last five are no number
        {"1 2 NIF0-123 Taro", nullptr},
        {"1 2 Ｎ001234 Taro", nullptr},          // eight bytes, but a double-byte character
        {"1 NIF00123 Taro", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        capture_list({sj(c.line)});
        if (c.handle) {
            EXPECT_EQ(members.userlist_state, 2);
            ASSERT_EQ(members.member_count, 3);
            EXPECT_EQ(members.member_handles[3].view(), padded(sj(c.handle)));
            EXPECT_FALSE(id_empty(3));
        } else {
            EXPECT_EQ(members.userlist_state, 0);
            EXPECT_EQ(members.member_count, 2);
        }
    }
}

TEST_F(MembersTest, HeaderIsAwaitedOnlyAfterAUserListCommand) {
    struct Case {
        int state_before;
        const char* line;
        int state_after;
        bool table_reset;
    };
    // The notice that nobody was found ends the waiting without touching the table. The header
    // must have its words in the right order and case, but commas, double-byte blanks and extra
    // words are accepted. In state 0 even a perfect header changes nothing, so a chat line that
    // looks like one does no harm.
    const Case cases[] = {
        {1, "◆該当するユーザーはいません◆", 0, false},
        {1, "◆該当するユーザーはいません◆ 以上", 0, false},
        {1, "No. CH ID HANDLE", 2, true},
        {1, "No.　CH,ID HANDLE extra", 2, true},
        {1, "No. CH ID handle", 1, false},
        {1, "HANDLE No. CH ID", 1, false},
        {0, "No. CH ID HANDLE", 0, false},
        {0, "1 2 NIF00123 Taro", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        reset_members();
        add_member("Old");
        members.userlist_state = c.state_before;
        capture_userlist(sj(c.line));
        EXPECT_EQ(members.userlist_state, c.state_after);
        // Three are the fixed entries and "Old", two mean that the header cleared the table.
        EXPECT_EQ(members.member_count, c.table_reset ? 2 : 3);
    }
}

TEST_F(MembersTest, UserListEndsWhenTheTableIsFull) {
    std::vector<std::string> entries;
    // Adding 10000 keeps the number at five digits, as an ID needs: entry 3 gets NIF10003.
    for (int i = 3; i <= MEMBER_MAX; ++i) entries.push_back("1 1 NIF" + numbered("", 10000 + i) + " " + numbered("u", i));
    capture_list(entries);
    EXPECT_EQ(members.member_count, MEMBER_MAX);
    // A table that has just become full does not end the list yet. The next entry does, and is
    // dropped.
    EXPECT_EQ(members.userlist_state, 2);
    capture_userlist("1 1 NIF00999 Late");
    EXPECT_EQ(members.member_count, MEMBER_MAX);
    EXPECT_EQ(members.userlist_state, 0);
}

// The whole path in one go: the menu sends the command and sets the state, and the host's answer
// comes in through poll_line. The empty line ends the list, so the two chat lines after it are
// read as speech. Taro is already in the table and keeps his ID; Hanako is new and gets entry 4
// without one.
TEST_F(MembersTest, HostsUserListGivesIdsToTheSpeakersLaterSeen) {
    environment_record.active_delimiter.set("[::]");
    run_dialog(userlist_menu, {CR});
    ASSERT_EQ(sim::sent(), "/U\r");
    sim::deliver(sj("No. CH ID HANDLE\r\n"
                    "1 2 NIF00123 Taro\r\n"
                    "\r\n"
                    "[a:b:Taro]hello\r\n"
                    "[a:b:Hanako]hi\r\n"));
    // poll_line is called until all the text has been taken. The limit keeps the loop from running
    // for ever if nothing is read.
    for (int i = 0; i < 100000 && sim::received_left() > 0; ++i) poll_line();
    ASSERT_EQ(members.member_count, 4);
    EXPECT_EQ(members.member_handles[3].view(), padded("Taro"));
    EXPECT_EQ(id_of(3), "NIF00123");
    EXPECT_EQ(members.member_handles[4].view(), padded("Hanako"));
    EXPECT_TRUE(id_empty(4));
    EXPECT_EQ(members.userlist_state, 0);
}

// ---- function 31 ----

TEST_F(MembersTest, UserListMenuSendsTheChosenCommand) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::string sent;   // empty: nothing sent
    };
    // Up from the first item goes round to the last, the own command. Its prompt starts with "/U
    // ", three of the six bytes allowed, so of 1234 the 4 is refused. Three backspaces (8) clear
    // it completely. PF13 is pressed twice because the first only empties the line and the second
    // cancels the empty prompt.
    const Case cases[] = {
        {"first item", {CR}, "/U\r"},
        {"second", {DOWN, CR}, "/U 1\r"},
        {"third", {DOWN, DOWN, CR}, "/U 2\r"},
        {"menu cancelled", {ESC}, ""},
        {"own command", {UP, CR, '5', CR}, "/U 5\r"},
        {"own command is at most six bytes", {UP, CR, '1', '2', '3', '4', CR}, "/U 123\r"},
        {"own command edited", {UP, CR, 8, 8, 8, 'U', CR}, "U\r"},
        {"prompt cancelled", {UP, CR, PF13, PF13}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::sent().clear();
        members.userlist_state = 0;
        // Any value but 1 would do here: sending a command must set it back to 1, as a new list
        // makes the old choice meaningless, while cancelling must leave it at 5.
        members.id_last = 5;
        run_dialog(userlist_menu, c.keys);
        EXPECT_EQ(sim::sent(), c.sent);
        EXPECT_EQ(members.userlist_state, c.sent.empty() ? 0 : 1);
        EXPECT_EQ(members.id_last, c.sent.empty() ? 5 : 1);
        EXPECT_EQ(current_line(), "") << "the input line is left as it was";
    }
}

TEST_F(MembersTest, UserListPromptBoxStandsAboveTheLabelAndGoesAgain) {
    struct Case {
        int key;    // function key bound to 31; 0: none
        int left;   // the frame's left column
    };
    const Case cases[] = {{0, 70}, {1, 9}, {5, 37}, {10, 72}};
    const std::string filler = "abcd";   // rows 20 to 23 before the dialog
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // All bindings go first, so that function 31 sits on one key at most, and PF13 is then put
        // back. The box takes its column from the key that carries the function: key 5 puts the
        // frame at column 37, no key at 70.
        for (int k = 1; k <= 20; ++k) key_table[k] = 0;
        key_table[13] = 13;
        if (c.key) key_table[c.key] = 31;
        for (int r = 20; r <= 23; ++r) {
            scr::set_cursor(r, 1);
            scr::print(std::string(80, filler[r - 20]));
        }
        // Rows 20 to 23 from the column left of the frame to the one right
        // of it, as the prompt showed them while it waited for its last key.
        std::string box[24];
        run_dialog(userlist_menu, {UP, CR, CR}, [&] {
            // Overwritten at each wait, so after the dialog it holds the screen of the last one,
            // when the prompt was open. The frame is nine columns wide; the range takes in one
            // more on each side to show that nothing beside it was painted over.
            for (int r = 20; r <= 23; ++r) box[r] = sim::text_at(r, c.left - 1, c.left + 9);
        });
        EXPECT_EQ(sim::sent(), "/U \r");
        // For key 10 the frame covers columns 72 to 80, so there is no column to its right and the
        // expected text ends with the frame.
        const auto edge = [&](int r) { return c.left + 9 <= 80 ? std::string(1, filler[r - 20]) : std::string(); };
        EXPECT_EQ(box[20], std::string(1, 'a') + std::string(9, 'a') + edge(20)) << "the box covers three rows";
        EXPECT_EQ(box[21].substr(0, 4), "b┌") << box[21];
        EXPECT_NE(box[21].find("─入力─"), std::string::npos) << box[21];
        // Lengths are in bytes of UTF-8, where a frame character takes three. The corner is
        // therefore found three bytes before the filler at the end.
        EXPECT_EQ(box[21].substr(box[21].size() - 3 - edge(21).size()), "┐" + edge(21)) << box[21];
        EXPECT_EQ(box[22], "c│/U     │" + edge(22));
        EXPECT_EQ(box[23], "d└───────┘" + edge(23));
        // Once the dialog has ended, all four rows must hold their filler again over the full
        // width.
        for (int r = 20; r <= 23; ++r) EXPECT_EQ(sim::row_utf8(r), std::string(80, filler[r - 20])) << r;
        sim::sent().clear();
    }
}

// ---- function 32 ----

TEST_F(MembersTest, IdMenuWithoutIdsOnlyShowsTheNotice) {
    add_member("Taro");
    // Waiting typed text must be dropped even though no menu opens, so the "x" does not turn up in
    // the input line later.
    queue_typeahead("x");
    run_dialog(id_menu, {});
    EXPECT_EQ(waits, 0) << "no menu was opened";
    EXPECT_EQ(sim::bells(), 1) << "the message box rings";
    EXPECT_TRUE(sim::paused_showing("ＩＤが登録されていません"));
    EXPECT_TRUE(typeahead_queue.empty());
}

TEST_F(MembersTest, IdMenuPutsTheCommandIntoTheInputLine) {
    capture_list({"1 2 NIF00123 Taro", "2 1 NIF00456 Hanako"});
    add_member("Jiro");   // no ID: not in the menu
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        std::string queued;
        int id_last;
    };
    // The first menu chooses between message, profile and bare ID, the second the person. With
    // id_last at 2 the second opens on Hanako, so return alone takes her. Down goes round from
    // there to the first item, Taro, and so does one step up.
    const Case cases[] = {
        {"send to the last chosen", {CR, CR}, "/SEND NIF00456 ", 2},
        {"profile of the second", {DOWN, CR, DOWN, CR}, "/PROF NIF00123 ", 1},
        {"ID only", {DOWN, DOWN, CR, UP, CR}, "NIF00123 ", 1},
        {"choice cancelled", {ESC}, "", 2},
        {"ID menu cancelled", {CR, ESC}, "", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        members.id_last = 2;   // the ID menu opens on its second item
        run_dialog(id_menu, c.keys);
        // Nothing in the loop empties the queue, so the cancelled cases also show that text queued
        // by the case before is gone. Cancelling leaves id_last as it was.
        EXPECT_EQ(typeahead_queue.view(), c.queued);
        EXPECT_EQ(members.id_last, c.id_last);
    }
    // The menu of the last case: the entries with IDs, each with its handle.
    ASSERT_EQ(menu.menu_count, 2);
    EXPECT_EQ(menu.menu_items[1].view(), "NIF00123 " + padded("Taro"));
    EXPECT_EQ(menu.menu_items[2].view(), "NIF00456 " + padded("Hanako"));
    // The map leads from the item number to the entry in the table. They differ because entries
    // without an ID are skipped: here the two fixed ones, so item 1 is entry 3.
    EXPECT_EQ(members.id_menu_map[1], 3);
    EXPECT_EQ(members.id_menu_map[2], 4);
}

TEST_F(MembersTest, IdMenuOpensAtTheLastChoiceUntilTheNextUserList) {
    capture_list({"1 2 NIF00123 Taro", "2 1 NIF00456 Hanako"});
    run_dialog(id_menu, {CR, DOWN, CR});
    EXPECT_EQ(typeahead_queue.view(), "/SEND NIF00456 ");
    // No step down this time, yet the second person is chosen again: the first run has stored the
    // choice. Sending a new list command afterwards sets it back to 1.
    run_dialog(id_menu, {CR, CR});
    EXPECT_EQ(typeahead_queue.view(), "/SEND NIF00456 ");
    run_dialog(userlist_menu, {CR});
    EXPECT_EQ(members.id_last, 1);
}

TEST_F(MembersTest, OfflineTestIdsServeTheIdMenu) {
    offline_test = true;
    // The reset has to follow the change of offline_test, as it is what writes the test IDs. They
    // make the fixed entries show up in the menu without any list from a host.
    reset_members();
    run_dialog(id_menu, {DOWN, DOWN, CR, CR});
    EXPECT_EQ(typeahead_queue.view(), "NIF01111 ");
    EXPECT_EQ(menu.menu_items[1].view(), "NIF01111 " + padded(sj("皆さん")));
    EXPECT_EQ(menu.menu_items[2].view(), "NIF02222 " + padded(sj("ＡＬＬ")));
}

}  // namespace
