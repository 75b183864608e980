/*
 * Drives the menu with scripted keys and mouse actions and checks where it is placed, how it pages
 * and moves, and what it returns. A test fills the menu with build, then run hands menu_run one
 * step each time the menu waits for input, after keeping a Shot of the screen and state. The
 * results are read from the shared menu object, which keeps its page, cursor and items after the
 * menu has closed. Tests that depend on time call menu_run themselves and queue keys at fixed
 * times on the simulated clock.
 */
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/key_table.h"
#include "screen/labels.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"

namespace {

// Removes plain blanks only; a double-byte blank at the end stays.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// What the menu looked like while it waited for a key.
struct Shot {
    std::string screen;
    std::string title;
    // The page is kept as the number of items before it, so the second page is 20, not 2. The
    // cursor is the row within the page from 1, with 0 for no current item.
    int page = 0, cursor = 0, key_mode = 0;
};

// One scripted action: a key with the modifiers held, or something else done
// while the menu waits (a mouse action).
struct Step {
    uint16_t code = 0;
    uint8_t mods = 0;
    // When set, it is run in place of pushing a key, and code and mods are ignored.
    std::function<void()> action;
};
Step key(uint16_t code, uint8_t mods = 0) { return Step{code, mods, nullptr}; }
Step act(std::function<void()> f) { return Step{0, 0, std::move(f)}; }

constexpr uint16_t ESC = 27, CR = 13;

class MenuTest : public SimTest {
protected:
    std::vector<Shot> shots;

    // The default place asks for row 24, so the menu has to move itself up; tests that need
    // another place pass their own.
    void build(int count, TextView title = "select", int row = 24, int col = 70) {
        menu_begin(title, row, col);
        for (int i = 1; i <= count; ++i) menu_add(numbered("item", i));
    }

    // Runs the menu. Each time it waits with nothing to read, the screen is
    // kept in shots and the next step is done; after the last step, ESC.
    bool run(int initial, std::vector<Step> steps = {}) {
        size_t next = 0;
        // The callback refers to steps and next by reference. That holds because menu_run returns
        // before they go out of scope and the callback is removed right after it.
        sim::on_idle([&] {
            // Taken before the step is done, so shots[0] is the menu as it opened and shots[n]
            // shows the effect of step n.
            shots.push_back(Shot{sim::dump(), u8(menu_shown_title()), menu.menu_page, menu.menu_cursor, key_mode});
            if (next < steps.size()) {
                const Step& s = steps[next++];
                if (s.action) s.action();
                else sim::push_key(s.code, s.mods);
            } else {
                // Ends a menu that no step has closed. A run of two steps that choose nothing thus
                // gives three shots.
                sim::push_key(ESC);
            }
            return true;
        });
        bool chosen = menu_run(initial);
        sim::on_idle(nullptr);
        return chosen;
    }

    // The text of item row k as drawn inside the frame.
    std::string item_row(int k) {
        // Item 1 is one row below the top border and its text starts one column right of the left
        // border, hence the two offsets.
        return trimmed(sim::text_at(menu.menu_top + k, menu.menu_left + 1, menu.menu_left + menu.menu_width));
    }
    uint8_t item_attr(int k) { return sim::attr_at(menu.menu_top + k, menu.menu_left + 1); }
};

// ---- placing ----

TEST_F(MenuTest, FrameIsMovedToStayOnTheScreen) {
    const struct {
        int row, col, count;
        const char* title;
        const char* item;
        int top, left;
    } cases[] = {
        {24, 10, 5, "t", "abc", 17, 10},          // 22 - 5
        {24, 10, 25, "t", "abc", 2, 10},          // a full page of 20 rows
        {5, 75, 3, "t", "0123456789", 5, 69},     // 79 - widest item
        {5, 75, 3, "0123456789", "ab", 5, 69},    // 79 - title
        {3, 1, 2, "t", "ab", 3, 1},
    };
    for (const auto& c : cases) {
        menu_begin(c.title, c.row, c.col);
        for (int i = 0; i < c.count; ++i) menu_add(c.item);
        EXPECT_EQ(menu.menu_top, c.top) << c.row << "," << c.col;
        EXPECT_EQ(menu.menu_left, c.left) << c.row << "," << c.col;
    }
}

TEST_F(MenuTest, DrawnFrameCoversOnlyItsPlace) {
    menu_begin("t", 24, 75);
    for (int i = 0; i < 5; ++i) menu_add("0123456789");
    ASSERT_EQ(menu.menu_top, 17);
    ASSERT_EQ(menu.menu_left, 69);
    scr::set_cursor(17, 60);
    // Covers columns 60 to 79, so the row holds letters on both sides of where the margin begins.
    scr::print("xxxxxxxxxxxxxxxxxxxx");
    std::vector<uint16_t> seen;
    // The cells must be read while the menu is open, since closing it puts the old screen back.
    // They are judged after the run.
    run(1, {act([&] {
            seen = {sim::char_at(17, 68), sim::char_at(17, 69), sim::char_at(23, 80), sim::char_at(17, 67),
                    sim::char_at(18, 70), sim::attr_at(18, 70), sim::char_at(24, 70)};
        })});
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_EQ(seen[0], ' ') << "the margin left of the frame";
    EXPECT_EQ(seen[1], GRAPH_TOP_LEFT);
    EXPECT_EQ(seen[2], GRAPH_BOTTOM_RIGHT);
    EXPECT_EQ(seen[3], 'x') << "left of the margin stays";
    EXPECT_EQ(seen[4], '0') << "item 1 inside the frame";
    EXPECT_EQ(seen[5], ATTR_REV_YELLOW) << "the current item";
    EXPECT_EQ(seen[6], ' ') << "row 24 is not touched";
}

TEST_F(MenuTest, ScreenAndStateComeBackAfterTheMenu) {
    for (int r = 1; r <= 24; ++r) {
        scr::set_cursor(r, 1);
        // Gives the rows attributes from 1 to 7 in turn, so that a restore of the characters alone
        // would not pass.
        scr::set_attr((uint8_t)(r % 7 + 1));
        scr::print("background line ");
        scr::print_number(r);
    }
    scr::set_attr(ATTR_WHITE);
    const std::string before = sim::dump();
    // Any value other than the menu's own 2 would do; it shows that the old mode is put back and
    // not simply cleared.
    key_mode = 1;
    build(25);
    EXPECT_TRUE(run(1, {key(kbd::KEY_DOWN), key(CR)}));
    EXPECT_EQ(sim::dump(), before);
    EXPECT_EQ(shots.at(0).key_mode, 2);
    EXPECT_EQ(key_mode, 1);
    EXPECT_TRUE(scr::cursor_visible());
}

TEST_F(MenuTest, MenuPositionIsTheLabelOfTheFirstBoundKey) {
    EXPECT_EQ(menu_position(45).row, 24);
    EXPECT_EQ(menu_position(45).col, 70);
    // Slot 12 is set first but slot 7 wins, so the order is that of the slots. Slots from 30 on
    // belong to control keys, which have no label to stand on.
    key_table[12] = 45;
    key_table[7] = 45;
    key_table[30 + 5] = 45;   // a control key does not count
    int row = 0, col = 0;
    label_position(7, row, col);
    EXPECT_EQ(menu_position(45).row, row);
    EXPECT_EQ(menu_position(45).col, col);
}

// ---- pages ----

TEST_F(MenuTest, TwentyFiveItemsMakeTwoPages) {
    build(25, "select");
    // The second RIGHT goes on from the last page to the first.
    run(1, {key(kbd::KEY_RIGHT), key(kbd::KEY_RIGHT)});
    ASSERT_EQ(shots.size(), 3u);
    EXPECT_EQ(shots[0].title, "select　1/2");
    EXPECT_NE(shots[0].screen.find("select　1/2"), std::string::npos) << shots[0].screen;
    EXPECT_NE(shots[0].screen.find("item20"), std::string::npos);
    EXPECT_EQ(shots[0].screen.find("item21"), std::string::npos);

    EXPECT_EQ(shots[1].title, "select　2/2");
    EXPECT_EQ(shots[1].page, 20);
    EXPECT_NE(shots[1].screen.find("item25"), std::string::npos);
    EXPECT_EQ(shots[1].screen.find("item05"), std::string::npos) << "rows 6 to 20 are blank";
    EXPECT_EQ(shots[1].screen.find("item20"), std::string::npos);

    EXPECT_EQ(shots[2].title, "select　1/2");
    EXPECT_EQ(shots[2].page, 0);
}

TEST_F(MenuTest, SecondPageRowsBeyondTheItemsAreBlank) {
    build(25);
    std::vector<std::string> rows;
    // Opening at item 25 starts the menu on the second page. Item k of that page is item 20 + k,
    // so rows 1 to 5 hold item21 to item25.
    run(25, {act([&] {
            for (int k = 1; k <= 20; ++k) rows.push_back(item_row(k));
        })});
    ASSERT_EQ(rows.size(), 20u);
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(rows[k - 1], numbered("item", 20 + k));
    for (int k = 6; k <= 20; ++k) EXPECT_EQ(rows[k - 1], "") << "row " << k;
}

// A page has 20 rows: item 20 is the last row of the first page, item 21 the first row of the
// second. An initial item of 0 opens the first page with no current item.
TEST_F(MenuTest, InitialItemPicksPageAndRow) {
    const struct {
        int count, initial, page, cursor;
    } cases[] = {
        {25, 25, 20, 5},
        {25, 20, 0, 20},
        {25, 21, 20, 1},
        {25, 0, 0, 0},
        {10, 30, 0, 10},   // a remembered item beyond a shorter list: the last one
    };
    for (const auto& c : cases) {
        reset_everything();
        shots.clear();
        build(c.count);
        run(c.initial);
        ASSERT_FALSE(shots.empty());
        EXPECT_EQ(shots[0].page, c.page) << "initial " << c.initial;
        EXPECT_EQ(shots[0].cursor, c.cursor) << "initial " << c.initial;
    }
}

// ---- keys ----

TEST_F(MenuTest, MovementKeys) {
    const uint8_t S = kbd::SHIFT;
    const struct {
        const char* what;
        int count, initial;
        std::vector<Step> keys;
        int page, cursor;
    } cases[] = {
        {"down", 3, 1, {key(kbd::KEY_DOWN)}, 0, 2},
        {"up wraps on one page", 3, 1, {key(kbd::KEY_UP)}, 0, 3},
        {"down wraps on one page", 3, 3, {key(kbd::KEY_DOWN)}, 0, 1},
        {"down from no item", 3, 0, {key(kbd::KEY_DOWN)}, 0, 1},
        {"shifted up", 5, 3, {key(kbd::KEY_UP, S)}, 0, 1},
        {"shifted down", 5, 3, {key(kbd::KEY_DOWN, S)}, 0, 5},
        {"up from the first row goes to the previous page", 25, 1, {key(kbd::KEY_UP)}, 20, 20},
        {"down from the last row goes to the next page", 25, 20, {key(kbd::KEY_DOWN)}, 20, 1},
        {"left keeps the row", 25, 25, {key(kbd::KEY_LEFT)}, 0, 5},
        {"shifted left: first page, first row", 25, 25, {key(kbd::KEY_LEFT, S)}, 0, 1},
        {"left from the first page to the last", 45, 2, {key(kbd::KEY_LEFT)}, 40, 2},
        {"right on one page", 10, 2, {key(kbd::KEY_RIGHT)}, 0, 2},
        {"digit picks a page", 45, 2, {key('3')}, 40, 2},
        {"digit beyond the last page", 45, 2, {key('9')}, 40, 2},
        {"digit 0", 45, 45, {key('0')}, 0, 1},
        {"digit on one page", 10, 2, {key('2')}, 0, 2},
        {"letters off", 10, 2, {key('E')}, 0, 2},
    };
    for (const auto& c : cases) {
        reset_everything();
        shots.clear();
        build(c.count);
        // No step here chooses anything, so each run must end by the closing ESC and return false.
        EXPECT_FALSE(run(c.initial, c.keys)) << c.what;
        EXPECT_EQ(menu.menu_page, c.page) << c.what;
        EXPECT_EQ(menu.menu_cursor, c.cursor) << c.what;
    }
}

TEST_F(MenuTest, MovingRedrawsTheHighlight) {
    build(3);
    std::vector<uint8_t> attrs;
    run(1, {key(kbd::KEY_DOWN), act([&] { attrs = {item_attr(1), item_attr(2), item_attr(3)}; })});
    ASSERT_EQ(attrs.size(), 3u);
    EXPECT_EQ(attrs[0], ATTR_WHITE);
    EXPECT_EQ(attrs[1], ATTR_REV_YELLOW);
    EXPECT_EQ(attrs[2], ATTR_WHITE);
}

TEST_F(MenuTest, BoundKeysActThroughTheDispatch) {
    key_table[2] = 1;                        // function key 2: next page
    key_table[3] = 23;                       // function key 3: no meaning in a menu
    key_table[25] = 3;                       // CLS: up
    // The control part of the table starts at slot 30: 'V' is 86, less 64 is 22, so the slot is
    // 52. The same 22 is the key code pushed below.
    key_table[30 + 'V' - 64] = 5;            // ^V: choose
    const struct {
        const char* what;
        int initial;
        std::vector<Step> keys;
        int page, cursor;
        bool chosen;
    } cases[] = {
        {"next page", 3, {key(kbd::KEY_PF1 + 1)}, 20, 3, false},
        {"consumed, nothing", 3, {key(kbd::KEY_PF1 + 2)}, 0, 3, false},
        {"CLS with SHIFT is a plain up", 3, {key(kbd::KEY_CLS, kbd::SHIFT)}, 0, 2, false},
        {"choose", 4, {key('V' - 64)}, 0, 4, true},
    };
    for (const auto& c : cases) {
        shots.clear();
        build(25);
        EXPECT_EQ(run(c.initial, c.keys), c.chosen) << c.what;
        EXPECT_EQ(menu.menu_page, c.page) << c.what;
        EXPECT_EQ(menu.menu_cursor, c.cursor) << c.what;
    }
}

TEST_F(MenuTest, ChoosingGivesIndexAndText) {
    build(25);
    // Item 22 is row 2 of the second page; DOWN makes it 23, which shows that the choice counts
    // over all pages.
    ASSERT_TRUE(run(22, {key(kbd::KEY_DOWN), key(CR)}));
    EXPECT_EQ(menu_choice(), 23);
    EXPECT_EQ(menu_choice_text(), "item23");
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(MenuTest, ChoosingWithoutACurrentItemOnlyRingsTheBell) {
    build(5);
    EXPECT_FALSE(run(0, {key(CR)}));
    EXPECT_EQ(sim::bells(), 1);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[1].cursor, 0);
}

// Item 25 is row 5, so DOWN stands on the empty row 6. Here CR is ignored without the bell, unlike
// CR with no current item, which rings.
TEST_F(MenuTest, ChoosingAnEmptyRowOfTheLastPageDoesNothing) {
    build(25);
    EXPECT_FALSE(run(25, {key(kbd::KEY_DOWN), key(CR)}));
    EXPECT_EQ(menu.menu_cursor, 6);
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(MenuTest, EmptyMenuEndsOnlyByCancel) {
    build(0, "empty", 24, 70);
    EXPECT_FALSE(run(0, {key(CR), key(kbd::KEY_DOWN), key(CR)}));
    // Three keys and the closing ESC: none of the three may have ended the menu.
    EXPECT_EQ(shots.size(), 4u);
    EXPECT_LE(menu.menu_top + 1, 23) << "the frame stays above the label line";
}

// ---- selection letters ----

TEST_F(MenuTest, LettersChooseARowOfThePage) {
    // Set before the menu is built, because the letters are already part of the stored items
    // before it runs.
    environment_record.letter_select = 1;
    const struct {
        const char* what;
        std::vector<Step> keys;
        bool chosen;
        int choice;
    } cases[] = {
        {"A on the second page", {key(kbd::KEY_RIGHT), key('A')}, true, 21},
        {"lower case", {key('c')}, true, 3},
        {"CTRL counts the control code as the letter", {key('C' - 64, kbd::CTRL)}, true, 3},
        {"] turns the page", {key(']'), key('B')}, true, 22},
        {"[ turns back", {key('['), key('E')}, true, 25},
        {"an empty row of the last page", {key(kbd::KEY_RIGHT), key('F')}, false, 0},
        {"beyond T", {key('U')}, false, 0},
    };
    for (const auto& c : cases) {
        shots.clear();
        build(25);
        EXPECT_EQ(menu.menu_items[21].str(), "A item21");
        EXPECT_EQ(menu.menu_items[20].str(), "T item20");
        EXPECT_EQ(run(1, c.keys), c.chosen) << c.what;
        if (c.chosen) {
            EXPECT_EQ(menu_choice(), c.choice) << c.what;
            // The letter and its blank are taken off again, so callers get the same text with or
            // without the setting.
            EXPECT_EQ(menu_choice_text(), numbered("item", c.choice)) << c.what;
        }
    }
}

// ---- the automatic cancel ----

TEST_F(MenuTest, TwentySecondsWithoutAKeyCancel) {
    build(3);
    const std::string before = sim::dump();
    EXPECT_FALSE(menu_run(1));
    // Cancelled in the 21st second, then the notice stands for a second.
    EXPECT_GE(sim::now_ms(), 22000);
    EXPECT_LT(sim::now_ms(), 23000);
    EXPECT_EQ(sim::bells(), 1) << "the message box rings";
    EXPECT_TRUE(sim::paused_showing("キャンセルします"));
    EXPECT_EQ(sim::dump(), before);
}

TEST_F(MenuTest, AKeyStartsTheTwentySecondsAgain) {
    build(3);
    // Without the restart the menu would be gone before 23 seconds. Counted from the key it goes
    // on to 15 + 21 = 36 seconds at the earliest.
    sim::push_key_at(15000, kbd::KEY_DOWN);
    EXPECT_FALSE(menu_run(1));
    EXPECT_GE(sim::now_ms(), 36000);
    EXPECT_EQ(menu.menu_cursor, 2);
}

TEST_F(MenuTest, HeldCtrlKeepsTheMenuOpen) {
    build(3);
    sim::set_held(kbd::CTRL);
    // Well after the automatic cancel would have come; the choice succeeds only if holding CTRL
    // has kept the menu waiting.
    sim::push_key_at(60000, CR);
    EXPECT_TRUE(menu_run(2));
    EXPECT_EQ(menu_choice(), 2);
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(MenuTest, StopRequestCancels) {
    build(3);
    sim::push_key_at(3000, kbd::KEY_DOWN);
    sim::on_idle([] {
        sim::request_stop();
        return true;
    });
    EXPECT_FALSE(menu_run(1));
    sim::on_idle(nullptr);
    // The automatic cancel also returns false, so the time tells the two apart: it could not have
    // come this early.
    EXPECT_LT(sim::now_ms(), 21000);
}

// ---- the mouse's actions ----

TEST_F(MenuTest, MouseActions) {
    const struct {
        const char* what;
        int count, initial;
        std::function<void()> action;
        bool chosen;
        int page, cursor;
    } cases[] = {
        {"hover above the items: first", 5, 3, [] { menu_hover_row(menu.menu_top - 3); }, false, 0, 1},
        {"hover below the items: last", 5, 1, [] { menu_hover_row(24); }, false, 0, 5},
        {"hover on a row", 5, 1, [] { menu_hover_row(menu.menu_top + 4); }, false, 0, 4},
        {"left button chooses", 5, 2, [] { menu_mouse_choose(); }, true, 0, 2},
        {"both buttons: next page", 25, 2, [] { menu_mouse_next_page(); }, false, 20, 2},
    };
    for (const auto& c : cases) {
        shots.clear();
        build(c.count);
        EXPECT_EQ(run(c.initial, {act(c.action)}), c.chosen) << c.what;
        EXPECT_EQ(menu.menu_page, c.page) << c.what;
        EXPECT_EQ(menu.menu_cursor, c.cursor) << c.what;
    }
}

TEST_F(MenuTest, MouseCancelAndChooseWithoutItem) {
    build(5);
    EXPECT_FALSE(run(0, {act(menu_mouse_choose), act(menu_mouse_cancel)}));
    EXPECT_EQ(sim::bells(), 1);
    // The second wait is the last one, so the closing ESC was never pushed.
    EXPECT_EQ(shots.size(), 2u) << "the right button ended the menu";
}

TEST_F(MenuTest, MouseActionsOutsideAMenuDoNothing) {
    build(5);
    menu_hover_row(menu.menu_top + 2);
    menu_mouse_choose();
    menu_mouse_next_page();
    EXPECT_EQ(menu.menu_cursor, 0);
    // The result already has this value once a menu is built, so it does not by itself tell that
    // menu_run is active.
    EXPECT_EQ(menu.menu_result, MENU_RUNNING);
    EXPECT_EQ(sim::bells(), 0);
}

// ---- choice_menu ----

TEST_F(MenuTest, ChoiceMenuMakesOneItemPerWord) {
    const struct {
        const char* items;
        std::vector<std::string> shown;
    } cases[] = {
        {"使用しない 使用_する", {"使用しない", "使用 する"}},
        {"_鳴__ら__す", {" 鳴  ら  す"}},
        {" ,a,b　c、d ", {"a", "b", "c", "d"}},
        {"ダ_イ", {"ダ イ"}},   // the second byte of ダ is the code of "_"
    };
    for (const auto& c : cases) {
        shots.clear();
        std::vector<std::string> items;
        // choice_menu builds and runs its own menu, so its items are read at its first wait; CR
        // then takes the initial item, which gives the result 1.
        sim::on_idle([&] {
            for (int i = 1; i <= menu.menu_count; ++i) items.push_back(u8(menu.menu_items[i].str()));
            sim::push_key(CR);
            return true;
        });
        EXPECT_EQ(choice_menu(sj(c.items), sj("題"), 24, 70, 1), 1) << c.items;
        sim::on_idle(nullptr);
        EXPECT_EQ(items, c.shown) << c.items;
    }
}

TEST_F(MenuTest, ChoiceMenuResult) {
    sim::push_key_at(2000, kbd::KEY_DOWN);
    sim::push_key_at(3000, CR);
    EXPECT_EQ(choice_menu(sj("終了しない 終了_する"), sj("確　認"), 24, 70, 1), 2);
    // Falls after the first menu has closed at 3 seconds, so only the second menu can receive it.
    sim::push_key_at(6000, ESC);
    EXPECT_EQ(choice_menu(sj("a b"), sj("t"), 24, 70, 1), 0);
    const long long before = sim::now_ms();
    EXPECT_EQ(choice_menu(sj(" , "), sj("t"), 24, 70, 1), 0) << "no word: no menu";
    EXPECT_EQ(sim::now_ms(), before);
}

TEST_F(MenuTest, ChoiceMenuKeepsEightyItems) {
    std::string items;
    for (int i = 1; i <= 85; ++i) items += numbered("item", i) + " ";
    sim::push_key_at(2000, ESC);
    choice_menu(items, "many", 24, 70, 1);
    // The last five of the 85 words are dropped. Items count from 1, so index 80 is the last one
    // kept.
    EXPECT_EQ(menu.menu_count, 80);
    EXPECT_EQ(menu.menu_items[80].str(), "item80");
}

}  // namespace
