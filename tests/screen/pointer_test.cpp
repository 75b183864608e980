/*
 * Plays a mouse against the whole program and checks what its movement and buttons do on the label
 * line, in the conversation area, on the input line, in prompts and in menus. Tests either set the
 * position, queue an event and call mouse_poll directly, or install a script that feeds events
 * each time a waiting routine runs idle. The fixture needs the labels drawn and the mouse present
 * and switched on before mouse_init. Table tests call SetUp again for a case to start from the
 * same state. Results show in the shared pointer, label, editor and window state and on the
 * simulated screen.
 */
#include "screen/pointer.h"

#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/main_loop.h"
#include "chat/windows.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/mouse.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"
#include "tools/file_view.h"

namespace {

using mouse::Event;

constexpr int LABEL_ROW = 24;

// Something the user does with the mouse while the program waits.
struct MouseStep {
    // Rows count from 1, so 0 is free to mean that a step is only a button press.
    int row = 0, col = 0;       // 0: the pointer stays where it is
    Event event = Event::none;
};
MouseStep move_to(int row, int col) { return {row, col, Event::none}; }
MouseStep press(Event e) { return {0, 0, e}; }

// A mouse in use on a label line of "F01" .. "F20".
class PointerTest : public SimTest {
protected:
    // The labels show their own slot number, so the text on the label line tells which of the two
    // sets of ten is drawn. The assertion stops a test early if the mouse did not come on, as
    // nothing after it would mean anything.
    void SetUp() override {
        SimTest::SetUp();
        init_labels();
        for (int n = 1; n <= 20; ++n) key_labels[n].set(numbered("F", n));
        draw_label_line();
        environment_record.use_mouse = 1;
        sim::set_mouse_present(true);
        mouse_init();
        ASSERT_TRUE(pointer.mouse_on);
    }
    // Takes away the callback that script installed, so it cannot act on a later test.
    void TearDown() override { sim::on_idle(nullptr); }

    void move(int row, int col) {
        sim::set_mouse_position(row, col);
        // Setting the position alone changes nothing in the program; it notices the pointer when
        // it polls.
        mouse_poll();
    }
    void click(int row, int col, Event e = Event::left_click) {
        sim::set_mouse_position(row, col);
        sim::push_mouse_event(e);
        // One poll takes one event, so a click is fully handled when this returns.
        mouse_poll();
    }
    // Each time the program waits with nothing to read, the next step is
    // done; after the last one, the keys of `then`.
    void script(std::vector<MouseStep> steps, std::vector<uint16_t> then = {27}) {
        // Steps, keys and counter are held by value, as the callback runs after script has
        // returned. With 2 steps the counter goes 0, 1 for the steps, 2 for the keys, and from 3
        // on the callback reports that there is nothing more.
        sim::on_idle([steps, then, next = size_t(0)]() mutable {
            if (next < steps.size()) {
                const MouseStep& s = steps[next++];
                if (s.row != 0) sim::set_mouse_position(s.row, s.col);
                sim::push_mouse_event(s.event);
                return true;
            }
            if (next++ == steps.size()) {
                for (uint16_t k : then) sim::push_key(k);
                return true;
            }
            return false;
        });
    }
    // A place from 1 to 10 is a position on the line, not a slot: place 3 shows slot 3, or slot 13
    // while shifted.
    uint8_t label_attr(int place) { return sim::attr_at(LABEL_ROW, label_column(place)); }
};

// ---- starting and stopping ----

TEST_F(PointerTest, InitStartsTheServiceAndSetsThePointerUp) {
    EXPECT_TRUE(sim::mouse_service_started());
    EXPECT_TRUE(sim::mouse_graphics_started());
    EXPECT_EQ(sim::mouse_row(), 21);
    EXPECT_EQ(sim::mouse_col(), 76);
    EXPECT_EQ(sim::mouse_first_row(), 1);
    EXPECT_EQ(sim::mouse_last_row(), 24);
    EXPECT_EQ(sim::mouse_speed_x(), 4);
    EXPECT_EQ(sim::mouse_speed_y(), 4);
    EXPECT_EQ(sim::bells(), 0) << "no message";
    // Both numbers lie outside the range and are held at its edge, which keeps the pointer within
    // the 24 rows and 80 columns.
    sim::set_mouse_position(25, 90);
    EXPECT_EQ(sim::mouse_row(), 24) << "row 25 is out of the pointer's reach";
    EXPECT_EQ(sim::mouse_col(), 80);
}

TEST_F(PointerTest, NoDriverShowsTheMessageOncePerInit) {
    // The fixture has already started the service, and a started service is not asked for again.
    // It has to be stopped for the absent driver to be noticed.
    mouse_stop();
    sim::set_mouse_present(false);
    const int bells = sim::bells();
    mouse_init();
    EXPECT_EQ(sim::bells(), bells + 1) << "the message box rings";
    EXPECT_FALSE(pointer.mouse_on);
    EXPECT_FALSE(sim::mouse_service_started());
    mouse_init();
    EXPECT_EQ(sim::bells(), bells + 2);

    // With the mouse off nothing is read from it.
    sim::push_mouse_event(Event::left_click);
    mouse_poll();
    // The event is still in the queue, which shows that the poll did not even read it.
    EXPECT_EQ(sim::mouse_events_left(), 1);
}

TEST_F(PointerTest, SettingOffNeedsNoDriverAndLeavesNoPointer) {
    // The pointer must be on the screen before the setting goes off, since switching off has to
    // take it away.
    pointer_show();
    ASSERT_TRUE(sim::pointer_visible());
    environment_record.use_mouse = 0;
    mouse_init();
    EXPECT_FALSE(pointer.mouse_on);
    EXPECT_FALSE(sim::pointer_visible()) << "the pointer does not stay drawn";
    pointer_show();
    EXPECT_FALSE(sim::pointer_visible());

    // Now neither the service nor the driver is there; with the setting off, mouse_init does not
    // look for one and stays silent.
    mouse_stop();
    sim::set_mouse_present(false);
    const int bells = sim::bells();
    mouse_init();
    EXPECT_EQ(sim::bells(), bells) << "no message when the mouse is not wanted";
}

TEST_F(PointerTest, ServiceStaysStartedAcrossInitUntilStopped) {
    sim::set_mouse_present(false);   // not asked again while started
    mouse_init();
    EXPECT_TRUE(pointer.mouse_on);
    EXPECT_EQ(sim::bells(), 0);

    pointer_show();
    mouse_stop();
    EXPECT_FALSE(sim::mouse_service_started());
    EXPECT_FALSE(sim::mouse_graphics_started());
    EXPECT_FALSE(sim::pointer_visible());
    EXPECT_FALSE(pointer.mouse_on);
    EXPECT_FALSE(pointer.pointer_shown);

    sim::set_mouse_present(true);
    mouse_init();
    EXPECT_TRUE(sim::mouse_service_started());
    EXPECT_TRUE(pointer.mouse_on);
}

// ---- the pointer ----

TEST_F(PointerTest, ShowAndHideReachTheServiceOnlyWhenTheyChangeSomething) {
    pointer_show();
    pointer_show();
    EXPECT_EQ(sim::pointer_shows(), 1);
    EXPECT_TRUE(sim::pointer_visible());
    pointer_hide();
    pointer_hide();
    EXPECT_EQ(sim::pointer_hides(), 1);
    EXPECT_FALSE(sim::pointer_visible());
}

TEST_F(PointerTest, PointerMarkedShownWhileTheMouseWasOffAppearsOnceItIsOn) {
    mouse_stop();
    pointer_show();   // the key wait shows it on every pass, mouse or not
    EXPECT_FALSE(sim::pointer_visible());
    mouse_init();
    // The earlier call must not count as a pointer already drawn, or this one would be passed over
    // and the pointer would never appear.
    pointer_show();
    EXPECT_TRUE(sim::pointer_visible());
}

// Both a move and a redraw of the labels take the pointer off the screen first; it comes back at
// the next pointer_show.
TEST_F(PointerTest, MovementAndLabelDrawingHideThePointer) {
    pointer_show();
    move(LABEL_ROW, 10);
    EXPECT_FALSE(sim::pointer_visible());
    pointer_show();
    sim::set_held(kbd::SHIFT);
    shift_update();
    EXPECT_FALSE(sim::pointer_visible());
}

TEST_F(PointerTest, DiscardDropsWaitingKeysAndClicks) {
    sim::push_key('a');
    sim::push_mouse_event(Event::left_click);
    discard_keys();
    EXPECT_FALSE(kbd::key_waiting());
    EXPECT_EQ(sim::mouse_events_left(), 0);
    EXPECT_EQ(pointer.mouse_last_row, 0);
}

TEST_F(PointerTest, RestoredPositionPutsThePointerBack) {
    move(LABEL_ROW, 16);
    mouse_save_position();
    // Polled as well, so that the program knows the new place and the restore cannot pass by
    // merely keeping the last one it saw.
    sim::set_mouse_position(5, 40);
    mouse_poll();
    mouse_restore_position();
    EXPECT_EQ(sim::mouse_row(), LABEL_ROW);
    EXPECT_EQ(sim::mouse_col(), 16);
}

// ---- the shift state ----

TEST_F(PointerTest, ShiftIsTheKeyXorTheStickyShift) {
    const struct {
        bool held, sticky, shifted;
    } cases[] = {
        {false, false, false},
        {true, false, true},
        {false, true, true},
        {true, true, false},
    };
    for (const auto& c : cases) {
        pointer.sticky_shift = c.sticky;
        sim::set_held(c.held ? kbd::SHIFT : 0);
        shift_update();
        EXPECT_EQ(shifted, c.shifted) << c.held << c.sticky;
        EXPECT_EQ((label_flags[SHIFT_LABEL] & LABEL_ON) != 0, c.shifted) << c.held << c.sticky;
        EXPECT_EQ(sim::text_at(LABEL_ROW, 9, 11), c.shifted ? "F11" : "F01") << c.held << c.sticky << SCREEN_DUMP();
    }
}

TEST_F(PointerTest, ClickingTheShiftLabelSwitchesTheLabelSet) {
    // Column 3 lies in the SHIFT label, which covers columns 1 to 6. One click switches the sticky
    // shift on and the next one off.
    click(LABEL_ROW, 3);
    EXPECT_TRUE(pointer.sticky_shift);
    EXPECT_TRUE(shifted);
    EXPECT_EQ(sim::text_at(LABEL_ROW, 73, 75), "F20") << SCREEN_DUMP();

    sim::set_held(kbd::SHIFT);
    shift_update();
    EXPECT_FALSE(shifted) << "SHIFT held undoes the sticky shift";
    EXPECT_EQ(sim::text_at(LABEL_ROW, 73, 75), "F10");
    sim::set_held(0);
    shift_update();
    EXPECT_EQ(sim::text_at(LABEL_ROW, 73, 75), "F20");

    click(LABEL_ROW, 3);
    EXPECT_FALSE(pointer.sticky_shift);
    EXPECT_EQ(sim::text_at(LABEL_ROW, 73, 75), "F10");
}

// ---- the label line ----

TEST_F(PointerTest, HoverFollowsThePointerAlongTheLabelLine) {
    // The place under each column: 21 the SHIFT label, 0 a gap.
    auto expected = [](int col) {
        // Each entry is place, first column, last column. Labels are 6 columns wide except the
        // last, which reaches from 73 to the edge at 80; columns between entries, such as 7, 8 and
        // 15, belong to no label.
        const int spans[][3] = {{21, 1, 6},  {1, 9, 14},  {2, 16, 21}, {3, 23, 28}, {4, 30, 35}, {5, 37, 42},
                                {6, 45, 50}, {7, 52, 57}, {8, 59, 64}, {9, 66, 71}, {10, 73, 80}};
        for (const auto& s : spans)
            if (col >= s[1] && col <= s[2]) return s[0];
        return 0;
    };
    const int places[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, SHIFT_LABEL};
    // The row above the label line counts as part of it, so both rows must give the same hover.
    for (int row : {23, 24}) {
        for (int col = 1; col <= 80; ++col) {
            move(row, col);
            const int want = expected(col);
            ASSERT_EQ(pointer.hover_label, want) << row << "," << col;
            // Looking at all places, not just the wanted one, catches a label that stays
            // highlighted after the pointer has left it.
            for (int place : places) {
                EXPECT_EQ(label_attr(place), place == want ? ATTR_REV_YELLOW : ATTR_REV_WHITE)
                    << "pointer " << row << "," << col << " label " << place << SCREEN_DUMP();
            }
        }
    }
    move(22, 10);
    EXPECT_EQ(pointer.hover_label, 0) << "above the label line";
    EXPECT_EQ(label_attr(1), ATTR_REV_WHITE);
}

TEST_F(PointerTest, HoverMarksTheLabelShownWhileShifted) {
    move(LABEL_ROW, 25);
    EXPECT_EQ(label_attr(3), ATTR_REV_YELLOW);

    sim::set_held(kbd::SHIFT);
    shift_update();
    // Column 25 is in place 3, which now shows slot 13. The pointer has not moved, so it is the
    // redraw that has to carry the mark from slot 3 to slot 13.
    EXPECT_EQ(sim::text_at(LABEL_ROW, 23, 25), "F13");
    EXPECT_EQ(label_attr(3), ATTR_REV_YELLOW) << "the hover goes over to the label now shown";
    EXPECT_EQ(label_flags[13] & LABEL_HOVERED, LABEL_HOVERED);
    EXPECT_EQ(label_flags[3] & LABEL_HOVERED, 0);

    move(LABEL_ROW, 32);
    // Leaving must clear the mark of the slot that carried it, 13 and not 3, or F13 would stay
    // highlighted.
    EXPECT_EQ(label_flags[13] & LABEL_HOVERED, 0);
    EXPECT_EQ(label_attr(3), ATTR_REV_WHITE) << SCREEN_DUMP();
    EXPECT_EQ(label_attr(4), ATTR_REV_YELLOW);
    EXPECT_EQ(sim::text_at(LABEL_ROW, 30, 32), "F14");
}

TEST_F(PointerTest, LabelClickRunsTheFunctionOfTheKeyShown) {
    // Slot 3 deletes after the cursor (9), slot 13 before it (10).
    const struct {
        bool sticky;
        const char* left;
        const char* right;
    } cases[] = {
        {false, "abc", ""},
        {true, "", "def"},
    };
    for (const auto& c : cases) {
        SetUp();
        key_table[3] = 9;
        key_table[13] = 10;
        // Column 2 is in the SHIFT label, so this turns the sticky shift on and the later click at
        // column 25 means slot 13.
        if (c.sticky) click(LABEL_ROW, 2);
        ASSERT_EQ(shifted, c.sticky);
        editor.current.line_left.set("abc");
        editor.current.line_right.set("def");
        sim::set_mouse_position(LABEL_ROW, 25);
        // The step has row 0 and so uses the position set just before, in the third label.
        script({press(Event::left_click)});
        key_wait();
        EXPECT_EQ(editor.current.line_left.str(), c.left) << c.sticky;
        EXPECT_EQ(editor.current.line_right.str(), c.right) << c.sticky;
        EXPECT_EQ(editor.current.end_key, 0);
        EXPECT_FALSE(kbd::key_waiting()) << "the key was taken by the dispatch";
    }
}

// ---- the buttons on the input line ----

// The scroll-back holds line01 .. line40; the conversation is split in three.
class PointerUpperAreaTest : public PointerTest {
protected:
    // The split has to be there before the scroll-back opens, as the tests check that one window
    // replaces the three and that they return.
    void SetUp() override {
        PointerTest::SetUp();
        // Set before store_init and larger than the 40 lines stored, so that line01 is still there
        // to scroll to.
        environment_record.backlog_lines = 50;
        store_init();
        for (int i = 1; i <= 40; ++i) store_line(ATTR_WHITE, numbered("line", i));
        for (int k = 1; k <= 5; ++k) key_table[k] = (uint8_t)(36 + k);  // layouts 37 .. 41
        layout_split(3);
        ASSERT_EQ(windows.window_count, 3);
    }
};

// Rows 1 to 7 go back, rows 8 to 15 go forward, and from row 16 down these buttons leave the
// scroll-back alone. The first click only opens it, with line20 on top; a click in the upper part
// then gives 20 - 12 = line08. The right button closes it, and both together jump to the start or
// the end, depending on the half.
TEST_F(PointerUpperAreaTest, ButtonsByRowInTheScrollBack) {
    enum Before { CLOSED, OPEN, BACK };   // BACK: twelve lines back, line08 on top
    constexpr const char* START = "line01";    // the oldest line on top
    const struct {
        Before before;
        int row;
        Event event;
        int upper_mode;
        const char* top;   // row 1 afterwards; nullptr: not looked at
    } cases[] = {
        {CLOSED, 1, Event::left_click, 1, "line20"},
        {CLOSED, 15, Event::left_click, 1, "line20"},
        {CLOSED, 16, Event::left_click, 0, nullptr},
        {OPEN, 1, Event::left_click, 1, "line08"},
        {OPEN, 7, Event::left_hold, 1, "line08"},
        {BACK, 8, Event::left_click, 1, "line20"},
        {BACK, 15, Event::left_click, 1, "line20"},
        {BACK, 16, Event::left_click, 1, "line08"},
        {BACK, 22, Event::left_click, 1, "line08"},
        {BACK, 1, Event::right_click, 0, nullptr},
        {BACK, 15, Event::right_hold, 0, nullptr},
        {BACK, 16, Event::right_click, 1, "line08"},
        {BACK, 1, Event::both, 1, START},
        {BACK, 7, Event::both, 1, START},
        {BACK, 8, Event::both, 1, "line20"},
        {BACK, 15, Event::both, 1, "line20"},
    };
    for (const auto& c : cases) {
        SetUp();
        // Row 10 would scroll forward in an open view, but from the closed state it just opens it;
        // the click in row 1 then goes back twelve lines.
        if (c.before != CLOSED) click(10, 40);
        if (c.before == BACK) click(1, 40);
        ASSERT_EQ(upper_mode, c.before == CLOSED ? 0 : 1);
        click(c.row, 40, c.event);
        const std::string what = std::to_string(c.before) + " row " + std::to_string(c.row) + " event " +
                                 std::to_string((int)c.event) + "\n" + SCREEN_DUMP();
        EXPECT_EQ(upper_mode, c.upper_mode) << what;
        // An open scroll-back takes the area as one window; closing it brings the three back.
        EXPECT_EQ(windows.window_count, c.upper_mode == UPPER_SCROLLBACK ? 1 : 3) << what;
        if (c.top) {
            EXPECT_EQ(trimmed_row(1), c.top) << what;
        }
    }
}

// An already open view scrolls at the first click: text01 goes to text13. A click in row 15 goes
// on to text25 and one in row 1 returns to text13.
TEST_F(PointerUpperAreaTest, ButtonsInTheFileViewStepItsLines) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += numbered("text", i) + "\r\n";
    sim::write_file("C:\\DOCS\\VIEW.TXT", text);
    ASSERT_TRUE(open_view(sj("C:\\DOCS\\VIEW.TXT")));
    ASSERT_EQ(trimmed_row(1), "text01");
    click(10, 40);
    EXPECT_EQ(trimmed_row(1), "text13") << SCREEN_DUMP();
    click(15, 40);
    click(1, 40);
    EXPECT_EQ(trimmed_row(1), "text13");
    click(5, 40, Event::right_click);
    EXPECT_EQ(upper_mode, UPPER_NORMAL);
    EXPECT_EQ(windows.window_count, 3);
}

TEST_F(PointerUpperAreaTest, ClicksGoTwelveLinesEach) {
    click(3, 10);
    EXPECT_EQ(trimmed_row(1), "line20") << "opened without scrolling";
    EXPECT_EQ(trimmed_row(14), "line33");
    click(3, 10);
    EXPECT_EQ(trimmed_row(1), "line08");
    click(10, 10);
    click(10, 10);
    // From line08 two clicks forward give line20 and line32, so the view may go on past the
    // position it opened at.
    EXPECT_EQ(trimmed_row(1), "line32");
    EXPECT_EQ(sim::mouse_events_left(), 0);
}

// Each notch of the wheel: the scroll-back opened from the conversation as
// a step key opens it, then three lines a notch; nothing below the
// conversation; notches that wait are each taken, none dropped.
TEST_F(PointerUpperAreaTest, WheelOpensTheScrollBackAndScrollsThreeLinesANotch) {
    const struct {
        std::vector<std::pair<int, Event>> notches;   // row, wheel event
        int upper_mode;
        const char* top;
    } cases[] = {
        {{{5, Event::wheel_up}}, 1, "line20"},
        {{{18, Event::wheel_down}}, 1, "line20"},
        {{{22, Event::wheel_up}}, 0, nullptr},
        {{{5, Event::wheel_up}, {5, Event::wheel_up}}, 1, "line17"},
        {{{5, Event::wheel_up}, {20, Event::wheel_down}, {20, Event::wheel_down}}, 1, "line26"},
        {{{5, Event::wheel_up}, {5, Event::wheel_up}, {24, Event::wheel_up}}, 1, "line17"},
    };
    for (const auto& c : cases) {
        SetUp();
        for (const auto& [row, e] : c.notches) click(row, 40, e);
        const std::string what = std::to_string(c.notches.size()) + " notches\n" + SCREEN_DUMP();
        EXPECT_EQ(upper_mode, c.upper_mode) << what;
        if (c.top) {
            EXPECT_EQ(trimmed_row(1), c.top) << what;
        }
    }

    SetUp();
    click(5, 40, Event::wheel_up);
    // All three are queued before the first poll; a poll that emptied the queue would scroll once
    // and stop at line17.
    for (int i = 0; i < 3; ++i) sim::push_mouse_event(Event::wheel_up);
    for (int i = 0; i < 3; ++i) mouse_poll();
    EXPECT_EQ(trimmed_row(1), "line11") << "three waiting notches, nine lines";
    EXPECT_EQ(sim::mouse_events_left(), 0);
}

TEST_F(PointerUpperAreaTest, WheelStepsTheFileViewThreeLines) {
    std::string text;
    for (int i = 1; i <= 60; ++i) text += numbered("text", i) + "\r\n";
    sim::write_file("C:\\DOCS\\VIEW.TXT", text);
    ASSERT_TRUE(open_view(sj("C:\\DOCS\\VIEW.TXT")));
    // The file view is already open, so no notch is spent on opening: two down go from text01 to
    // text07, and one up to text04.
    click(5, 40, Event::wheel_down);
    click(5, 40, Event::wheel_down);
    EXPECT_EQ(trimmed_row(1), "text07") << SCREEN_DUMP();
    click(18, 40, Event::wheel_up);
    EXPECT_EQ(trimmed_row(1), "text04");
    EXPECT_EQ(upper_mode, UPPER_FILE_VIEW);
}

TEST_F(PointerUpperAreaTest, BothButtonsHeedShiftHeldNowNotWithAnOldKey) {
    click(10, 40);
    click(1, 40);
    // Reading a key pressed with SHIFT leaves a shifted key as the last one read. The keyboard
    // itself is no longer held, so the buttons must still go to the start.
    sim::push_key('a', kbd::SHIFT);
    read_key();
    click(1, 40, Event::both);
    EXPECT_EQ(trimmed_row(1), "line01") << "to the start" << SCREEN_DUMP();

    sim::set_held(kbd::SHIFT);
    click(1, 40, Event::both);
    sim::set_held(0);
    EXPECT_EQ(trimmed_row(1), "line20") << "SHIFT held turns it to the end";
}

// Below row 15 both buttons switch between the single window and the split. The scroll-back also
// leaves one window, so the mode is checked too, to show that the click did not close the view.
TEST_F(PointerUpperAreaTest, BothButtonsBelowToggleTheLayout) {
    click(20, 40, Event::both);
    EXPECT_EQ(windows.window_count, 1);
    click(20, 40, Event::both);
    EXPECT_EQ(windows.window_count, 3) << "back to the split chosen last";

    click(3, 40);
    ASSERT_EQ(upper_mode, UPPER_SCROLLBACK);
    click(20, 40, Event::both);
    EXPECT_EQ(windows.window_count, 1) << "not while a view is open";
    EXPECT_EQ(upper_mode, UPPER_SCROLLBACK);
}

TEST_F(PointerTest, RightClickBelowTheConversationEmptiesTheInputLine) {
    const struct {
        int row;
        bool emptied;
    } cases[] = {{16, true}, {22, true}, {10, false}};
    for (const auto& c : cases) {
        editor.current.line_left.set("hello");
        editor.current.line_right.set("world");
        // Setting the text changes only the editor; without the redraw row 22 would not show it,
        // and the case that keeps the line would not hold.
        redraw_input();
        click(c.row, 40, Event::right_click);
        EXPECT_EQ(current_line().empty(), c.emptied) << c.row;
        EXPECT_EQ(trimmed_row(22).empty(), c.emptied) << c.row << SCREEN_DUMP();
    }
    editor.current.line_left.clear();
    editor.current.line_right.clear();
    redraw_input();
    // The whole screen is compared, since a click on an empty line may not change anything
    // anywhere.
    const std::string before = sim::dump();
    click(20, 40, Event::right_click);
    EXPECT_EQ(sim::dump(), before) << "an empty line is left as it is";
}

// ---- the buttons in a prompt box ----

TEST_F(PointerTest, ButtonsInAPromptBox) {
    const struct {
        const char* what;
        std::vector<MouseStep> steps;
        bool accepted;
        const char* text;
    } cases[] = {
        {"left finishes", {press(Event::left_click)}, true, "abc"},
        {"held left finishes", {press(Event::left_hold)}, true, "abc"},
        {"right empties", {press(Event::right_click), press(Event::left_click)}, true, ""},
        {"right on empty cancels", {press(Event::right_click), press(Event::right_click)}, false, ""},
        {"both ignored", {press(Event::both), press(Event::left_click)}, true, "abc"},
        {"no hover", {move_to(LABEL_ROW, 25), press(Event::left_click)}, true, "abc"},
    };
    for (const auto& c : cases) {
        SetUp();
        scr::set_cursor(10, 10);
        // No keys follow the steps, so a button has to end the prompt by itself.
        script(c.steps, {});
        PromptResult r = prompt_line(20, "abc", "");
        EXPECT_EQ(r.accepted, c.accepted) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        // In the last case the pointer passes over the third label, which must not light up while
        // the prompt is waiting.
        EXPECT_EQ(label_flags[3] & LABEL_HOVERED, 0) << c.what;
        // The prompt must leave the key mode as it was before, whether it was accepted or
        // cancelled.
        EXPECT_EQ(key_mode, 0) << c.what;
    }
}

// ---- the buttons in a menu ----

TEST_F(PointerTest, PointerAndButtonsInAMenu) {
    const struct {
        const char* what;
        int count, initial;
        std::vector<MouseStep> steps;
        bool chosen;
        int choice;
    } cases[] = {
        // 5 items open at row 17: items on rows 18 to 22.
        {"a pointer that stays keeps the initial item", 5, 2, {press(Event::left_click)}, true, 2},
        {"moving makes the row current", 5, 2, {move_to(20, 10), press(Event::left_click)}, true, 3},
        {"whatever the column", 5, 2, {move_to(21, 2), press(Event::left_hold)}, true, 4},
        {"above the items: the first", 5, 4, {move_to(3, 74), press(Event::left_click)}, true, 1},
        {"below the items: the last", 5, 1, {move_to(20, 74), move_to(23, 74), press(Event::left_click)}, true, 5},
        {"right cancels", 5, 2, {move_to(20, 74), press(Event::right_click)}, false, 0},
        // 25 items open at row 2: items on rows 3 to 22.
        {"both: next page", 25, 1, {press(Event::both), move_to(5, 70), press(Event::left_click)}, true, 23},
    };
    for (const auto& c : cases) {
        SetUp();
        menu_begin("pick", LABEL_ROW, 70);
        for (int i = 1; i <= c.count; ++i) menu_add(numbered("item", i));
        // The pointer starts below the items. If its mere position counted, the first case would
        // choose item 5; only a movement makes a row current, so item 2 stays.
        sim::set_mouse_position(LABEL_ROW, 70);
        script(c.steps);
        const bool chosen = menu_run(c.initial);
        EXPECT_EQ(chosen, c.chosen) << c.what;
        if (c.chosen) {
            EXPECT_EQ(menu_choice(), c.choice) << c.what;
        }
        // The menu gives the pointer back its place from before, after a choice and after a cancel
        // alike.
        EXPECT_EQ(sim::mouse_row(), LABEL_ROW) << c.what << ": the pointer goes back";
        EXPECT_EQ(sim::mouse_col(), 70) << c.what;
    }
}

}  // namespace
