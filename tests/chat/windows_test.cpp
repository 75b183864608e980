/*
 * Drives the split-screen chat display on a simulated terminal and compares rows, colours, stored
 * lines and the marker of the newest remark with worked layouts. A line enters through remark() or
 * plain(), which fill the received-line buffers; window_lookup turns a speaker into a slot, and
 * window_display stores the line and draws it. Slots 1 to 20 belong to members and 21 to 24 to the
 * others windows of the four split layouts, so a layout change can redraw from stored lines. The
 * state is in globals such as windows and environment_record, and the order of calls within a test
 * matters. Menu tests add keys timed on the simulated clock.
 */
#include "chat/windows.h"

#include <gtest/gtest.h>

#include <string>

#include "app/environment.h"
#include "app/startup.h"
#include "chat/members.h"
#include "chat/received.h"
#include "platform/terminal/keyboard.h"
#include "screen/backscroll.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

// Slot names are compared over 20 bytes, so test names are padded with spaces to that width. A
// name may not be longer than 20 bytes: the subtraction is unsigned and would wrap.
std::string handle20(const std::string& name) { return name + std::string(20 - name.size(), ' '); }

class WindowsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Speakers get slots by themselves unless a test sets this to 0, which is how several
        // tests send a remark to the others window.
        environment_record.auto_window = 1;
    }

    // A remark as the received-text processing hands it on: looked up (and
    // registered when automatic registration is on), then displayed.
    int remark(const std::string& name, const std::string& text) {
        // Both forms are needed: a member's own window shows the text alone, since its header
        // gives the name, while the others window shows the whole line with "[name]".
        const std::string line = "[" + name + "]" + text;
        rx_line.set(line);
        rx_remark.set(text);
        received.rx_has_speaker = true;
        const int s = window_lookup(handle20(name));
        window_display(s);
        return s;
    }
    // Host text without a speaker.
    void plain(const std::string& text) {
        rx_line.set(text);
        rx_remark.clear();
        received.rx_has_speaker = false;
        // Slot 0 means no member, the same value that window_lookup gives for a speaker it cannot
        // place.
        window_display(0);
    }
    // Columns 1 and 2 hold one full-width character, either the marker or a full-width blank. The
    // text starts in column 3, which leaves 78 columns for it.
    std::string lead(int row) { return sim::text_at(row, 1, 2); }
    std::string text(int row) {
        std::string t = sim::text_at(row, 3, 80);
        // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the result is an
        // empty string.
        return t.substr(0, t.find_last_not_of(' ') + 1);
    }
    // History is filled towards its end: index SLOT_HISTORY is the latest line.
    std::string newest(int s) { return windows.slots[s].slot_history[SLOT_HISTORY].str(); }
};

TEST_F(WindowsTest, WindowCountsAndGeometry) {
    struct Case {
        int n, rows;
        int headers[7];
        int last_text_rows;
    } cases[] = {
        {2, 11, {1, 12}, 9},
        {3, 7, {1, 8, 15}, 6},
        {5, 4, {1, 5, 9, 13, 17}, 4},
        {7, 3, {1, 4, 7, 10, 13, 16, 19}, 2},
    };
    // Headers stand window_rows apart, and the last window takes what is left down to row 21. With
    // 3 windows of 7 rows the headers are on 1, 8 and 15; the first two have 6 text rows, and the
    // last has 21 - 15 = 6. With 5 windows the last one has 4 text rows and the others 3.
    for (const auto& c : cases) {
        set_window_count(c.n);
        EXPECT_EQ(windows.window_rows, c.rows);
        for (int w = 1; w <= c.n; ++w) {
            EXPECT_EQ(header_row(w), c.headers[w - 1]) << c.n << "/" << w;
            EXPECT_EQ(text_rows(w), w < c.n ? c.rows - 1 : c.last_text_rows) << c.n << "/" << w;
        }
        EXPECT_EQ(header_row(c.n) + text_rows(c.n), 21) << c.n;
        // The last window always belongs to the others, so n windows show the members of slots 1
        // to n - 1.
        EXPECT_EQ(shown_slot(c.n), others_slot(c.n));
        EXPECT_EQ(window_of_slot(others_slot(c.n)), c.n);
        EXPECT_EQ(window_of_slot(c.n), 0);  // a member slot without a window
    }
    set_window_count(1);
    EXPECT_TRUE(single_window_mode());
    EXPECT_EQ(windows.window_rows, 22);
    EXPECT_EQ(window_of_slot(1), 0);
}

TEST_F(WindowsTest, BadWindowCountEndsTheProgram) {
    for (int n : {0, 4, 6, 8}) {
        // Each count starts from a fresh state, so that the message found on the console comes
        // from this count.
        reset_everything();
        EXPECT_THROW(set_window_count(n), ProgramEnd) << n;
        EXPECT_NE(sim::console().find(sj("ウインド数エラー")), std::string::npos) << n;
    }
}

TEST_F(WindowsTest, LookupRegistersSpeakersInOrder) {
    EXPECT_EQ(window_lookup(""), 0);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(window_lookup(handle20("m" + std::to_string(i))), i);
    EXPECT_EQ(window_lookup(handle20("m7")), 7);
    EXPECT_EQ(window_lookup(handle20("late")), 0);  // all twenty taken
    // Slot 21 is the first others slot; a twenty-first speaker must not spill into it.
    EXPECT_EQ(windows.slots[21].slot_name.size(), 0);

    // The member slots are all taken by now, and the second half needs them empty.
    reset_everything();
    environment_record.auto_window = 0;
    EXPECT_EQ(window_lookup(handle20("Taro")), 0);
    EXPECT_TRUE(windows.slots[1].slot_name.empty());
    windows.slots[2].slot_name.set(handle20("Taro"));
    // Slot 1 is empty here, so the search must go on past an empty slot and not stop at it.
    EXPECT_EQ(window_lookup(handle20("Taro")), 2);
    EXPECT_EQ(window_lookup("Taro"), 0);  // compared over all 20 bytes
}

TEST_F(WindowsTest, RegistrationDrawsTheHeaderOfAShownWindowOnly) {
    layout_split(3);
    // With 3 windows the others header is on row 15. It is kept to show that registering slot 3,
    // the number of that window, does not draw over it.
    const std::string others_header = sim::row_utf8(15);
    window_lookup(handle20("Taro"));
    EXPECT_EQ(sim::text_at(1, 1, 6), " Taro ") << SCREEN_DUMP();
    // The reversed part covers the name without its padding plus one space on each side: 6 columns
    // for Taro.
    for (int c = 1; c <= 6; ++c) EXPECT_EQ(sim::attr_at(1, c), ATTR_REV_WHITE) << c;
    EXPECT_EQ(sim::attr_at(1, 7), ATTR_WHITE);
    window_lookup(handle20("Jiro"));
    window_lookup(handle20("Saburo"));  // slot 3: no window of its own
    EXPECT_EQ(sim::row_utf8(15), others_header);
    EXPECT_EQ(sim::text_at(15, 1, 12), " その他大勢 ");
}

TEST_F(WindowsTest, HeaderTextAndItsTrail) {
    set_window_count(5);
    scr::set_cursor(5, 1);
    // Old text on the header's row shows how far draw_header wipes to the right.
    scr::print(std::string(60, 'x'));
    windows.slots[2].slot_name.set(handle20(sj("太郎")));
    draw_header(2);
    EXPECT_EQ(sim::text_at(5, 1, 6), " 太郎 ");
    // The name takes 4 columns and its two spaces make 6; 20 blanks follow up to column 26. That
    // is enough to cover a header left by a full 20-byte name, which is 22 columns wide.
    EXPECT_EQ(sim::text_at(5, 7, 26), std::string(20, ' '));
    EXPECT_EQ(sim::attr_at(5, 7), ATTR_WHITE);
    EXPECT_EQ(sim::char_at(5, 27), 'x');

    windows.slots[2].slot_name.clear();
    draw_header(2);
    // A window with no member gets a blank reversed bar of 12 columns, as wide as the title of the
    // others window.
    EXPECT_EQ(sim::text_at(5, 1, 12), std::string(12, ' '));
    for (int c = 1; c <= 12; ++c) EXPECT_EQ(sim::attr_at(5, c), ATTR_REV_WHITE) << c;
    EXPECT_EQ(sim::attr_at(5, 13), ATTR_WHITE);
}

// A member in slot 3: in the 3-window layout its remarks go to the others
// window as whole lines; the 5-window layout shows them in its own window.
TEST_F(WindowsTest, RemarksFollowTheMemberAcrossLayouts) {
    layout_split(3);
    remark("A", "one");
    remark("B", "two");
    EXPECT_EQ(remark("C", "hello"), 3);
    remark("C", "again");
    EXPECT_EQ(text(16), "[C]hello") << SCREEN_DUMP();  // B's line went to slot 24 only
    EXPECT_EQ(text(17), "[C]again");
    EXPECT_EQ(lead(16), "　");
    // The marker moves on to the newest remark, so the line above has a blank lead again.
    EXPECT_EQ(lead(17), "●");

    layout_split(5);
    EXPECT_EQ(sim::text_at(9, 1, 3), " C ") << SCREEN_DUMP();
    // Slot 3 now has window 3, with its header on row 9. Its stored lines are the bare remarks,
    // without "[C]".
    EXPECT_EQ(text(10), "hello");
    EXPECT_EQ(text(11), "again");
    EXPECT_EQ(lead(10), "　");
    // Rows 18 to 21 are the others window of this layout. A, B and C all have windows here, so
    // none of their lines were stored for it.
    for (int r = 18; r <= 21; ++r) EXPECT_EQ(text(r), "") << r << SCREEN_DUMP();
    for (int r = 1; r <= 21; ++r) EXPECT_EQ(sim::row_utf8(r).find("●"), std::string::npos) << r;
}

// Slots 24, 23, 22 and 21 serve the layouts of 2, 3, 5 and 7 windows, which have windows for 1, 2,
// 4 and 6 members. A remark from slot 3 therefore goes to 24 and 23, and one from slot 7 to all
// four. No split layout is chosen here, so storing does not depend on what is on the screen.
TEST_F(WindowsTest, OthersSlotsFedByTheLayoutsThatLackTheMembersWindow) {
    for (int i = 1; i <= 8; ++i) window_lookup(handle20("m" + std::to_string(i)));
    struct Case {
        int slot;
        bool in24, in23, in22, in21;
    } cases[] = {
        {1, false, false, false, false}, {2, true, false, false, false},
        {3, true, true, false, false},   {4, true, true, false, false},
        {5, true, true, true, false},    {6, true, true, true, false},
        {7, true, true, true, true},     {8, true, true, true, true},
    };
    for (const auto& c : cases) {
        for (int s = 21; s <= 24; ++s) windows.slots[s].slot_history[SLOT_HISTORY].clear();
        const std::string word = "from" + std::to_string(c.slot);
        EXPECT_EQ(remark("m" + std::to_string(c.slot), word), c.slot);
        EXPECT_EQ(newest(c.slot), word);
        const std::string whole = "[m" + std::to_string(c.slot) + "]" + word;
        EXPECT_EQ(newest(24) == whole, c.in24) << c.slot;
        EXPECT_EQ(newest(23) == whole, c.in23) << c.slot;
        EXPECT_EQ(newest(22) == whole, c.in22) << c.slot;
        EXPECT_EQ(newest(21) == whole, c.in21) << c.slot;
    }
    plain("host text");
    // A line with no speaker has no member window in any layout, so all four others slots receive
    // it.
    for (int s = 21; s <= 24; ++s) EXPECT_EQ(newest(s), "host text") << s;
}

TEST_F(WindowsTest, LongRemarkMarkerOnItsFirstLineOnly) {
    layout_split(2);
    remark("A", "short");
    EXPECT_EQ(lead(2), "●");
    environment_record.auto_window = 0;
    const std::string long_text(200, 'y');
    EXPECT_EQ(remark("Z", long_text), 0);  // no window: the others window
    EXPECT_EQ(lead(13), "●") << SCREEN_DUMP();
    EXPECT_EQ(lead(14), "　");
    EXPECT_EQ(lead(15), "　");
    EXPECT_EQ(sim::attr_at(13, 1), ATTR_GREEN);
    EXPECT_EQ(sim::attr_at(13, 3), ATTR_WHITE);
    // With "[Z]" the line has 203 bytes, cut at 78: the first row holds 3 + 75, the second 78 and
    // the third the remaining 47.
    EXPECT_EQ(text(13), "[Z]" + std::string(75, 'y'));
    EXPECT_EQ(text(15), std::string(47, 'y'));
    EXPECT_EQ(lead(2), "　");  // the earlier marker is gone
    EXPECT_EQ(windows.marker_window, 2);
    // The marker's place is kept as a window and a text line counted from 1, so its row is the
    // header's row plus the line: 12 + 1 = 13.
    EXPECT_EQ(windows.marker_line, 1);
}

TEST_F(WindowsTest, LineWithoutSpeakerKeepsOnlyAMarkerInItsOwnWindow) {
    layout_split(2);
    environment_record.auto_window = 0;
    remark("Z", "in others");
    plain("host says");
    // Host lines are shown in the others window, and the marker is there as well, so it stays on
    // its remark while the new line comes in below without one.
    EXPECT_EQ(lead(13), "●") << SCREEN_DUMP();
    EXPECT_EQ(lead(14), "　");

    environment_record.auto_window = 1;
    remark("A", "member");
    EXPECT_EQ(lead(2), "●");
    EXPECT_EQ(lead(13), "　");
    plain("more host text");
    // This time the marker is in A's window and the host line goes to another one, so the marker
    // is taken away and marker_window returns to 0.
    EXPECT_EQ(lead(2), "　") << SCREEN_DUMP();
    EXPECT_EQ(lead(15), "　");
    EXPECT_EQ(windows.marker_window, 0);
}

TEST_F(WindowsTest, MarkerScrollsWithItsWindow) {
    layout_split(7);  // the others window has two text rows: 20 and 21
    plain("first");
    environment_record.auto_window = 0;
    // "first" is on row 20, so the first piece of 78 goes to row 21. The remaining 65 bytes need a
    // scroll, which lifts the marked piece to row 20 and marker_line from 2 to 1.
    remark("Z", std::string(140, 'y'));  // two pieces: rows 21, then a scroll
    EXPECT_EQ(text(20), "[Z]" + std::string(75, 'y')) << SCREEN_DUMP();
    EXPECT_EQ(lead(20), "●");
    EXPECT_EQ(lead(21), "　");
    EXPECT_EQ(windows.marker_line, 1);

    plain("third");  // the marker's row scrolls out of the window
    EXPECT_EQ(text(21), "third");
    EXPECT_EQ(lead(20), "　");
    EXPECT_EQ(windows.marker_window, 0);
    EXPECT_EQ(sim::text_at(19, 1, 12), " その他大勢 ");  // the header stays
    EXPECT_EQ(text(18), "");  // the window above does not move

    remark("Z", "newest");
    EXPECT_EQ(lead(21), "●");
    // Row 20 now holds "third", scrolled up from row 21; the marker belongs to the new line at the
    // bottom.
    EXPECT_EQ(lead(20), "　");
    EXPECT_EQ(windows.marker_line, 2);
}

TEST_F(WindowsTest, EmptyLinesAndEmptyRemarks) {
    layout_split(2);
    const std::string screen = sim::dump();
    plain("");
    // An empty host line is dropped altogether: nothing is drawn, and the loop below finds nothing
    // stored.
    EXPECT_EQ(sim::dump(), screen);
    for (int s = 1; s <= WINDOW_SLOTS; ++s)
        for (int i = 1; i <= SLOT_HISTORY; ++i) EXPECT_TRUE(windows.slots[s].slot_history[i].empty());

    remark("A", "");  // still one line in the member window
    EXPECT_EQ(lead(2), "●");
    EXPECT_EQ(windows.next_line[1], 2);
}

TEST_F(WindowsTest, LayoutChangesRedrawRecentLinesWithoutMarker) {
    layout_split(7);
    // A window has 2 text rows in this layout, so a1 and a2 have scrolled off the screen and can
    // come back from the slot history alone.
    for (int i = 1; i <= 4; ++i) remark("A", "a" + std::to_string(i));
    for (int i = 1; i <= 3; ++i) plain("p" + std::to_string(i));

    layout_split(2);
    // A's window now has 10 text rows and shows all four lines from row 2 down; the host lines
    // start on row 13, below the header on row 12.
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(text(1 + i), "a" + std::to_string(i)) << SCREEN_DUMP();
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(text(12 + i), "p" + std::to_string(i)) << SCREEN_DUMP();
    EXPECT_EQ(text(6), "");

    layout_split(7);
    // Back in 2 rows the newest lines win, and they keep their order from top to bottom.
    EXPECT_EQ(text(2), "a3") << SCREEN_DUMP();
    EXPECT_EQ(text(3), "a4");
    EXPECT_EQ(text(20), "p2");
    EXPECT_EQ(text(21), "p3");
    for (int r = 1; r <= 21; ++r) EXPECT_EQ(sim::row_utf8(r).find("●"), std::string::npos) << r;
    EXPECT_EQ(windows.marker_window, 0);

    // New lines continue below the redrawn ones.
    remark("A", "a5");
    // Both rows were filled by the redraw, so the next remark has to scroll: a4 moves up and a3
    // leaves.
    EXPECT_EQ(text(3), "a5") << SCREEN_DUMP();
    EXPECT_EQ(text(2), "a4");
}

TEST_F(WindowsTest, SameLayoutAgainDoesNothing) {
    layout_split(7);
    scr::set_cursor(10, 30);
    // Text that no slot knows of would be lost in a redraw, and the waiting key below would be
    // gone if typing were thrown away.
    scr::print("mark");
    const std::string screen = sim::dump();
    sim::push_key('k');
    layout_split(7);
    EXPECT_EQ(sim::dump(), screen);
    EXPECT_TRUE(kbd::key_waiting());
}

TEST_F(WindowsTest, LayoutLabelsAndToggle) {
    const int functions[] = {37, 38, 39, 40, 41, 42};
    for (int i = 0; i < 6; ++i) {
        // The table counts keys from 1, so key 1 gets function 37 and key 6 gets 42. The checks
        // below read key 1 as the single stream, key 3 as five windows and key 6 as automatic
        // registration.
        key_table[i + 1] = (uint8_t)functions[i];
        key_labels[i + 1].set("F" + std::to_string(functions[i]));
    }
    auto on = [](int key) { return (label_flags[key] & LABEL_ON) != 0; };
    init_windows();
    EXPECT_TRUE(on(1));
    for (int k = 2; k <= 5; ++k) EXPECT_FALSE(on(k)) << k;
    EXPECT_TRUE(on(6));

    layout_toggle();  // no split layout chosen yet
    EXPECT_TRUE(single_window_mode());

    layout_split(5);
    EXPECT_FALSE(on(1));
    EXPECT_TRUE(on(3));
    EXPECT_FALSE(on(2));
    EXPECT_EQ(windows.saved_layout, 5);
    // Two values are kept: saved_layout follows the current layout, the single stream included,
    // while last_multi_layout keeps the last split one. That is how the second toggle below finds
    // its way back to 5.
    EXPECT_EQ(windows.last_multi_layout, 5);

    layout_toggle();
    EXPECT_TRUE(single_window_mode());
    EXPECT_TRUE(on(1));
    EXPECT_FALSE(on(3));
    EXPECT_EQ(windows.saved_layout, 1);
    layout_toggle();
    EXPECT_EQ(windows.window_count, 5);

    upper_mode = UPPER_SCROLLBACK;
    // While the scrollback is open the toggle is ignored, and the layout stays at 5.
    layout_toggle();
    EXPECT_EQ(windows.window_count, 5);
    upper_mode = UPPER_NORMAL;

    toggle_auto_window();
    EXPECT_EQ(environment_record.auto_window, 0);
    EXPECT_FALSE(on(6));
    toggle_auto_window();
    EXPECT_EQ(environment_record.auto_window, 1);
    EXPECT_TRUE(on(6));
}

TEST_F(WindowsTest, SingleStreamFromAViewAndRestore) {
    upper_mode = UPPER_FILE_VIEW;  // a view is open over the single stream
    layout_single();
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.saved_layout, 1);

    restore_layout(3);
    EXPECT_EQ(windows.window_count, 3);
    // Counts that are not a split layout leave the current one alone. This differs from
    // set_window_count, which ends the program on 4 or 6.
    for (int n : {1, 4, 6}) {
        restore_layout(n);
        EXPECT_EQ(windows.window_count, 3) << n;
    }
}

TEST_F(WindowsTest, DeleteMoveAndRegisterWhileSingleStreamDrawNothing) {
    for (const char* n : {"A", "B", "C", "D", "E"}) remark(n, std::string("by ") + n);
    // Taken after the remarks, since what is tested is that the slot changes below leave the
    // screen as it is.
    const std::string screen = sim::dump();

    // Removing B closes the gap: C, D and E move down one slot with their histories, and slot 5 is
    // emptied.
    remove_slot(2);
    EXPECT_EQ(windows.slots[2].slot_name.view(), handle20("C"));
    EXPECT_EQ(windows.slots[4].slot_name.view(), handle20("E"));
    EXPECT_EQ(newest(4), "by E");
    EXPECT_TRUE(windows.slots[5].slot_name.empty());
    EXPECT_TRUE(newest(5).empty());

    move_slot_first(4);  // E first, A C D behind it
    const char* order[] = {"E", "A", "C", "D"};
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(windows.slots[s].slot_name.view(), handle20(order[s - 1])) << s;
        EXPECT_EQ(newest(s), std::string("by ") + order[s - 1]) << s;
    }
    // F takes slot 5, the first free one, and its registration draws no header because no windows
    // are shown.
    window_lookup(handle20("F"));
    EXPECT_EQ(sim::dump(), screen);

    // The changes made unseen appear once windows are drawn: slots 1 to 4 have their new names and
    // their own lines.
    layout_split(5);
    for (int w = 1; w <= 4; ++w) {
        EXPECT_EQ(sim::text_at(header_row(w), 1, 3), std::string(" ") + order[w - 1] + " ") << SCREEN_DUMP();
        EXPECT_EQ(text(header_row(w) + 1), std::string("by ") + order[w - 1]);
    }
}

TEST_F(WindowsTest, ClearingSlots) {
    layout_split(2);
    plain("host");
    remark("A", "hi");
    clear_slot(24);
    EXPECT_TRUE(newest(24).empty());
    EXPECT_EQ(windows.marker_window, 1);  // the marker is not in the others window
    // The marker is in window 1, so emptying the slot shown there has to forget it too.
    clear_slot(1);
    EXPECT_EQ(windows.marker_window, 0);

    remark("B", "x");
    init_windows();
    EXPECT_TRUE(single_window_mode());
    // The value 1 means that no split layout has been chosen, and layout_toggle then has nothing
    // to return to.
    EXPECT_EQ(windows.last_multi_layout, 1);
    for (int s = 1; s <= 20; ++s) EXPECT_TRUE(windows.slots[s].slot_name.empty()) << s;
}

TEST_F(WindowsTest, MenuActionsWithNothingToChoose) {
    members.member_count = 2;  // only the two fixed entries
    environment_record.auto_window = 0;
    int bells = sim::bells();
    register_window_member();
    // With nobody to pick, the call returns with a bell, and automatic registration stays as it
    // was.
    EXPECT_EQ(sim::bells(), bells + 1);
    EXPECT_EQ(environment_record.auto_window, 0);

    bells = sim::bells();
    delete_window_member();  // nothing registered
    EXPECT_EQ(sim::bells(), bells + 1);
}

// The menus read their keys one second apart, after each opens and throws
// away what was typed ahead.
class WindowMenusTest : public WindowsTest {
protected:
    static constexpr uint16_t DOWN = 0x1F, CHOOSE = 13, CANCEL = 27;
    void script(std::initializer_list<uint16_t> keys) {
        // The first key comes a second after now, not at once: a key already waiting when the menu
        // opens would be thrown away.
        long long at = sim::now_ms();
        for (uint16_t k : keys) sim::push_key_at(at += 1000, k);
    }
    // Leaves A to D in windows 1 to 4. E has slot 5 and no window, so the others window shows
    // "[E]by E" on row 18 and "host text" on row 19.
    void register_five() {
        layout_split(5);
        for (const char* n : {"A", "B", "C", "D", "E"}) remark(n, std::string("by ") + n);
        plain("host text");
    }
    std::string names() {
        std::string out;
        // Joins the names in slot order without their padding, so an order such as "DABCE" can be
        // compared as one string.
        for (int s = 1; s <= 20; ++s) out += trim_right(windows.slots[s].slot_name.view());
        return out;
    }
};

TEST_F(WindowMenusTest, MoveToTheFirstWindow) {
    register_five();
    script({CANCEL});
    move_window_first();
    EXPECT_EQ(names(), "ABCDE");

    // The list starts on A, so three steps down reach D. It goes to the front, A, B and C move
    // back one slot, and E keeps its place.
    script({DOWN, DOWN, DOWN, CHOOSE});
    move_window_first();
    EXPECT_EQ(names(), "DABCE");
    EXPECT_EQ(sim::text_at(1, 1, 3), " D ") << SCREEN_DUMP();
    EXPECT_EQ(text(2), "by D");
    EXPECT_EQ(sim::text_at(5, 1, 3), " A ");
    EXPECT_EQ(text(6), "by A");
}

TEST_F(WindowMenusTest, DeleteThenClearOthers) {
    register_five();
    const long long start = sim::now_ms();
    // Each menu takes its own keys in turn. After B is deleted the main menu is open again, two
    // steps down lead to its fourth item, and the last key closes it.
    script({DOWN, CHOOSE,              // メンバ削除
            DOWN, CHOOSE,              // B
            DOWN, DOWN, CHOOSE,        // その他クリア, the menu reopened on item 2
            DOWN, CHOOSE,              // クリア する
            CANCEL});
    window_menu();
    EXPECT_EQ(names(), "ACDE");
    EXPECT_TRUE(windows.slots[5].slot_name.empty());
    EXPECT_EQ(newest(2), "by C");
    // All four others slots are emptied, not just the one shown in this layout.
    for (int s = 21; s <= 24; ++s) EXPECT_TRUE(newest(s).empty()) << s;
    EXPECT_EQ(sim::text_at(5, 1, 3), " C ") << SCREEN_DUMP();
    EXPECT_EQ(text(6), "by C");
    EXPECT_EQ(text(18), "");  // the others window is empty now
    // The tenth and last key comes 10 seconds after the start, so the menus waited for the whole
    // script.
    EXPECT_GE(sim::now_ms() - start, 10000);
}

TEST_F(WindowMenusTest, ClearAllOnlyWhenConfirmed) {
    register_five();
    // The confirmation opens on its first item, which declines, so choosing at once clears
    // nothing. The last key then leaves the main menu.
    script({DOWN, DOWN, CHOOSE, CHOOSE, CANCEL});  // 全部クリア, クリアしない
    window_menu();
    EXPECT_EQ(names(), "ABCDE");

    // A new run of the menu starts on its first item again.
    script({DOWN, DOWN, CHOOSE, DOWN, CHOOSE, CANCEL});  // 全部クリア, クリア する
    window_menu();
    EXPECT_EQ(names(), "");
    EXPECT_EQ(newest(24), "host text");  // the others windows keep their lines
    EXPECT_EQ(sim::text_at(1, 1, 12), std::string(12, ' ')) << SCREEN_DUMP();
    // E's line stays although E is no longer registered: it was stored as a whole line in the
    // others slot, and that is not cleared here.
    EXPECT_EQ(text(18), "[E]by E");
    EXPECT_EQ(text(19), "host text");
}

TEST_F(WindowMenusTest, DeleteCancelledRingsTheBell) {
    register_five();
    const int bells = sim::bells();
    // The first cancel leaves the list of members and rings; the second closes the main menu
    // without a sound, so the count goes up by exactly one.
    script({DOWN, CHOOSE, CANCEL, CANCEL});
    window_menu();
    EXPECT_EQ(sim::bells(), bells + 1);
    EXPECT_EQ(names(), "ABCDE");
}

}  // namespace
