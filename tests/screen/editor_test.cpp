// The input line editor driven through scripted keys: function keys PF1 to
// PF13 are bound to the editing functions of the same numbers and PF20 to
// the line swap.
#include <functional>
#include <string>

#include "app/startup.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/hooks.h"
#include "screen/key_reader.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"

namespace {

class EditorTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        init_editor();
        for (int f = 1; f <= 13; ++f) key_table[f] = (uint8_t)f;
        key_table[20] = 46;
    }

    static void fn(int f, int times = 1) {
        for (int i = 0; i < times; ++i) sim::push_key((uint16_t)(kbd::KEY_PF1 - 1 + (f == 46 ? 20 : f)));
    }
    static void enter() { sim::push_key(13); }
    static void repeat(uint16_t key, int n) {
        for (int i = 0; i < n; ++i) sim::push_key(key);
    }
    // Runs check once the scripted keys are used up, then finishes the line.
    static void check_when_idle(std::function<void()> check) {
        sim::on_idle([check, done = false]() mutable {
            if (done) return false;
            done = true;
            check();
            sim::push_key(13);
            return true;
        });
    }
    static std::string edit() { return edit_line(22, 7); }
    static std::string digits(int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (char)('0' + i % 10);
        return s;
    }
};

// ---- insertion and the length limit ----

TEST_F(EditorTest, TypingStopsAtTheLineLimit) {
    sim::type(std::string(150, 'a'));
    enter();
    EXPECT_EQ(edit(), std::string(146, 'a'));
}

TEST_F(EditorTest, DoubleByteCharacterNeedsTwoBytesOfRoom) {
    struct Case {
        int before;
        const char* typed;
        std::string expected;
    } cases[] = {
        {144, "あ", std::string(144, 'a') + sj("あ")},
        {145, "あ", std::string(145, 'a')},
        {145, "あb", std::string(145, 'a') + "b"},
        {146, "b", std::string(146, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        init_editor();
        sim::type(std::string(c.before, 'a'));
        sim::type(c.typed);
        enter();
        EXPECT_EQ(edit(), c.expected);
    }
}

TEST_F(EditorTest, NonTextCodesAreNotInserted) {
    for (uint16_t k : {(uint16_t)0x01, (uint16_t)0x1B, (uint16_t)0x7F, (uint16_t)0x80, (uint16_t)0xA0,
                       (uint16_t)0xE0, kbd::KEY_PF1, kbd::KEY_EL, kbd::KEY_ROLLUP})
        sim::push_key(k);
    sim::type("ｱa");
    enter();
    EXPECT_EQ(edit(), sj("ｱa"));
}

TEST_F(EditorTest, InsertionIntoAFullLineDropsItsLastCharacters) {
    std::string full = digits(146);
    struct Case {
        const char* typed;
        std::string expected;
    } cases[] = {
        {"X", full.substr(0, 100) + "X" + full.substr(100, 45)},
        // a double-byte character into a line of single bytes costs two
        {"あ", full.substr(0, 100) + sj("あ") + full.substr(100, 44)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        init_editor();
        sim::type(full);
        fn(2, 46);
        sim::type(c.typed);
        enter();
        std::string got = edit();
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(got.size(), 146u);
    }
}

TEST_F(EditorTest, TabFillsToTheNextStopOfEightBytes) {
    struct Case {
        int before, after;  // bytes left and right of the cursor
        int blanks;
    } cases[] = {
        {5, 0, 3}, {8, 0, 8}, {0, 0, 8}, {138, 0, 6}, {143, 0, 1},
        {144, 0, 0},   // 8 blanks would not fit
        {10, 134, 0},  // nor 6 in front of the text after the cursor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        init_editor();
        sim::type(std::string(c.before, 'a') + std::string(c.after, 'b'));
        fn(2, c.after);
        sim::push_key(9);
        enter();
        EXPECT_EQ(edit(), std::string(c.before, 'a') + std::string(c.blanks, ' ') + std::string(c.after, 'b'));
    }
}

// ---- deleting and the undo copy ----

TEST_F(EditorTest, BackspaceRemovesTheCharacterBeforeTheCursor) {
    sim::type("abあc");
    fn(2);
    repeat(8, 2);
    enter();
    EXPECT_EQ(edit(), "ac");
}

TEST_F(EditorTest, UndoBringsBackTheLineBeforeARunOfBackspaces) {
    sim::type("hello");
    repeat(8, 3);
    fn(12);
    enter();
    EXPECT_EQ(edit(), "hello");
}

TEST_F(EditorTest, UndoAfterAFinishedLineBringsItBack) {
    sim::type("sent text");
    enter();
    ASSERT_EQ(edit(), "sent text");
    fn(12);
    enter();
    EXPECT_EQ(edit(), "sent text");
}

TEST_F(EditorTest, LineFunctions) {
    // "abcdef" with the cursor after "abc", then the function
    struct Case {
        int f;
        const char* expected;  // after typing X
    } cases[] = {
        {6, "abcXef"}, {7, "Xabcdef"}, {8, "abcdefX"}, {9, "abcX"},
        {10, "Xdef"},  {11, "X"},      {1, "abcdXef"}, {2, "abXcdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.f);
        init_editor();
        sim::type("abcdef");
        fn(2, 3);
        fn(c.f);
        sim::type("X");
        enter();
        EXPECT_EQ(edit(), c.expected);
    }
}

TEST_F(EditorTest, UndoAfterDeletingFunctions) {
    for (int f : {6, 9, 10, 11}) {
        SCOPED_TRACE(f);
        init_editor();
        sim::type("abcdef");
        fn(2, 3);
        fn(f);
        fn(12);
        enter();
        EXPECT_EQ(edit(), "abcdef");
    }
}

TEST_F(EditorTest, CtrlWithTheCursorKeysGoesToTheEnds) {
    key_table[0x1C + 30] = 1;  // cursor right
    key_table[0x1D + 30] = 2;  // cursor left
    struct Case {
        uint16_t key;
        uint8_t held;
        const char* expected;
    } cases[] = {
        {kbd::KEY_LEFT, kbd::CTRL, "Xabcdef"},
        {kbd::KEY_LEFT, 0, "abXcdef"},
        {kbd::KEY_RIGHT, kbd::CTRL, "abcdefX"},
        {kbd::KEY_RIGHT, 0, "abcdXef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        init_editor();
        sim::type("abcdef");
        fn(2, 3);
        sim::push_key(c.key, c.held);
        sim::type("X");
        enter();
        EXPECT_EQ(edit(), c.expected);
    }
}

// ---- the two rows ----

TEST_F(EditorTest, OtherRowKeepsTheColumn) {
    // a 100-byte line, the cursor after byte 10; X marks where it ends up
    struct Case {
        int moves;
        int x_at;
    } cases[] = {{1, 83}, {2, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.moves);
        init_editor();
        std::string text = digits(100);
        sim::type(text);
        fn(7);
        fn(1, 10);
        fn(3, c.moves);
        sim::type("X");
        enter();
        EXPECT_EQ(edit(), text.substr(0, c.x_at) + "X" + text.substr(c.x_at));
    }
}

TEST_F(EditorTest, OtherRowAtTheRowLimits) {
    struct Case {
        int length;   // of the line
        int cursor;   // bytes before the cursor
        int x_at;     // where the cursor is after function 4
    } cases[] = {
        {73, 10, 10},    // one row only: nothing moves
        {100, 73, 0},    // at the start of the second row: to the start
        {100, 95, 22},   // second row: same column on the first
        {146, 146, 72},  // full line: one character back first
        {90, 30, 90},    // below the text on the second row: to the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cursor);
        init_editor();
        std::string text = digits(c.length);
        sim::type(text);
        fn(2, c.length - c.cursor);
        fn(4);
        fn(6);  // marks the position by deleting the character there
        enter();
        std::string expected = text;
        if (c.x_at < c.length) expected.erase((size_t)c.x_at, 1);
        EXPECT_EQ(edit(), expected);
    }
}

TEST_F(EditorTest, FieldWrapsToTheSecondRowAtColumn80) {
    sim::type(std::string(73, 'a') + "bc");
    check_when_idle([] {
        EXPECT_EQ(sim::char_at(22, 79), 'a') << SCREEN_DUMP();
        EXPECT_EQ(sim::char_at(22, 80), ' ');
        EXPECT_EQ(sim::text_at(23, 7, 8), "bc") << SCREEN_DUMP();
        EXPECT_EQ(scr::cursor_row(), 23);
        EXPECT_EQ(scr::cursor_col(), 9);
    });
    edit();
    // a finished line leaves both rows empty
    EXPECT_EQ(sim::text_at(22, 7, 80), std::string(74, ' '));
    EXPECT_EQ(sim::text_at(23, 7, 80), std::string(74, ' '));
}

TEST_F(EditorTest, DoubleByteCharacterAtColumn79FillsTheRow) {
    sim::type(std::string(72, 'a') + "あb");
    check_when_idle([] {
        EXPECT_EQ(sim::text_at(22, 79, 80), "あ") << SCREEN_DUMP();
        EXPECT_EQ(sim::text_at(23, 7, 7), "b") << SCREEN_DUMP();
    });
    edit();
}

TEST_F(EditorTest, CursorAfter73BytesStandsAtTheSecondRow) {
    sim::type(std::string(73, 'a'));
    check_when_idle([] {
        EXPECT_EQ(scr::cursor_row(), 23);
        EXPECT_EQ(scr::cursor_col(), 7);
    });
    edit();
}

TEST_F(EditorTest, ShorterTextClearsWhatItLeftBehind) {
    sim::type(std::string(80, 'a'));
    repeat(8, 20);
    check_when_idle([] {
        EXPECT_EQ(sim::text_at(22, 7, 66), std::string(60, 'a'));
        EXPECT_EQ(sim::text_at(22, 67, 80), std::string(14, ' ')) << SCREEN_DUMP();
        EXPECT_EQ(sim::text_at(23, 7, 80), std::string(74, ' ')) << SCREEN_DUMP();
    });
    edit();
}

// ---- escape, prompts and the alternate line ----

TEST_F(EditorTest, EscapeOnTheMainLine) {
    // a non-empty line is emptied; on the empty line only typed-ahead keys go
    sim::type("abc");
    fn(13);
    fn(13);
    sim::type("dropped");
    sim::push_key_at(1000, 'k');
    sim::push_key_at(1000, 13);
    EXPECT_EQ(edit(), "k");
}

TEST_F(EditorTest, EscapeClosesAnUpperViewInsteadOfClearing) {
    upper_mode = UPPER_SCROLLBACK;
    sim::type("abc");
    fn(13);
    sim::push_key_at(1000, 13);
    EXPECT_EQ(edit(), "abc");
    // in a prompt box the view stays and the line is cleared
    upper_mode = UPPER_SCROLLBACK;
    scr::set_cursor(22, 10);
    fn(13);
    sim::push_key_at(sim::now_ms() + 1000, 13);
    EXPECT_EQ(prompt_line(64, "abc", "").text, "");
}

TEST_F(EditorTest, PromptEditsItsOwnLineAndGivesTheMainLineBack) {
    editor.current.line_left.set("main");
    editor.current.line_right.set("line");
    scr::set_cursor(22, 10);
    sim::type("12");
    enter();
    PromptResult r = prompt_line(64, "C:\\LOG", "A:\\");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "C:\\LOG12");
    EXPECT_EQ(editor.prompt_text.str(), "C:\\LOG12");
    EXPECT_EQ(current_line(), "mainline");
    EXPECT_EQ(editor.current.line_max, 146);
    EXPECT_EQ(key_mode, 0);
    // the prompt's field shows at the cursor, padded with blanks
    EXPECT_EQ(sim::text_at(22, 10, 17), "C:\\LOG12");
}

TEST_F(EditorTest, PromptLimitAndUndoText) {
    scr::set_cursor(22, 10);
    sim::type("/U 12345");
    enter();
    EXPECT_EQ(prompt_line(6, "", "").text, "/U 123");
    fn(12);
    enter();
    EXPECT_EQ(prompt_line(64, "typed", "before").text, "before");
    // an undo text longer than the limit comes back cut
    fn(12);
    enter();
    EXPECT_EQ(prompt_line(4, "", "abcdef").text, "abcd");
}

TEST_F(EditorTest, EscapeInAPrompt) {
    struct Case {
        const char* initial;
        int escapes;
        bool accepted;
    } cases[] = {{"", 1, false}, {"text", 1, true}, {"text", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapes);
        scr::set_cursor(22, 10);
        // an escape drops what was typed ahead: each key comes on its own
        long long t = sim::now_ms();
        for (int i = 1; i <= c.escapes; ++i) sim::push_key_at(t + 100 * i, kbd::KEY_PF1 + 12);
        if (c.accepted) sim::push_key_at(t + 1000, 13);
        PromptResult r = prompt_line(64, c.initial, "");
        EXPECT_EQ(r.accepted, c.accepted);
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(key_mode, 0);
    }
}

TEST_F(EditorTest, FunctionsInAPromptBox) {
    // 3, 4 and anything above 13 do nothing there, but the key is used up
    key_table[14] = 37;
    scr::set_cursor(22, 10);
    sim::type("abc");
    fn(3);
    fn(4);
    sim::push_key(kbd::KEY_PF1 + 13);
    fn(46);
    fn(2);
    sim::type("X");
    enter();
    EXPECT_EQ(prompt_line(64, "", "").text, "abXc");
    EXPECT_FALSE(editor.alternate_active);
}

TEST_F(EditorTest, SwapKeepsEachLineAndMarksThePrompt) {
    sim::type("abc");
    fn(46);
    sim::type("xy");
    check_when_idle([] {
        EXPECT_TRUE(editor.alternate_active);
        EXPECT_EQ(sim::attr_at(22, 1), ATTR_REV_WHITE) << SCREEN_DUMP();
        EXPECT_EQ(sim::text_at(22, 1, 8), "入力＞xy") << SCREEN_DUMP();
    });
    EXPECT_EQ(edit(), "xy");
    fn(46);
    sim::type("d");
    enter();
    EXPECT_EQ(edit(), "abcd");
    EXPECT_FALSE(editor.alternate_active);
    EXPECT_EQ(sim::attr_at(22, 1), ATTR_WHITE);
    // the alternate line keeps the undo copy of what it sent
    fn(46);
    fn(12);
    enter();
    EXPECT_EQ(edit(), "xy");
}

// ---- a secret ----

// Whether the host asks for a secret, as the tests set it.
bool host_asking = false;

class SecretTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        host_asking = true;
        screen_hooks.secret_asked = [] { return host_asking; };
    }
    // No copy of the text anywhere in the editor's state.
    static bool editor_holds(std::string_view text) {
        const std::string_view state((const char*)&editor, sizeof editor);
        return state.find(text) != std::string_view::npos;
    }
};

TEST_F(SecretTest, ShownMaskedAndLeavesNoCopy) {
    sim::type("hun日ter");
    check_when_idle([] { EXPECT_EQ(sim::text_at(22, 7, 14), "***＊***") << SCREEN_DUMP(); });
    EXPECT_EQ(edit(), sj("hun日ter"));
    EXPECT_TRUE(last_line_secret());
    EXPECT_FALSE(editor_holds("hun")) << "no undo copy, no stale copy";
    fn(12);
    enter();
    EXPECT_EQ(edit(), "") << "undo brings nothing back";

    // Typed partly in each line, the lines exchanged on the way.
    sim::type("hun");
    fn(46);
    sim::type("other");
    fn(46);
    sim::type("ter");
    enter();
    EXPECT_EQ(edit(), "hunter");
    EXPECT_FALSE(editor_holds("hun"));
    EXPECT_EQ(editor.other_line_state.line_left.view(), "other") << "the other line is the user's";
}

// The mask comes with the host's question, on an empty line: what was
// typed before it is set aside, not masked into the secret. The mask goes
// once the host no longer asks and the line is empty, and undo then brings
// back what was set aside, never the secret; a line finished in the clear
// is not a secret.
TEST_F(SecretTest, MaskFollowsTheHost) {
    host_asking = false;
    sim::type("ab");
    sim::on_idle([step = 0]() mutable {
        switch (step++) {
        case 0:
            EXPECT_EQ(sim::text_at(22, 7, 8), "ab");
            host_asking = true;
            return true;
        case 1:
            EXPECT_EQ(sim::text_at(22, 7, 8), "  ") << "the line was set aside";
            sim::type("xy");
            return true;
        case 2:
            EXPECT_EQ(sim::text_at(22, 7, 8), "**");
            host_asking = false;
            return true;
        case 3:
            EXPECT_EQ(sim::text_at(22, 7, 8), "**") << "what was typed masked stays so";
            fn(11);
            return true;
        case 4:
            fn(12);
            return true;
        case 5:
            EXPECT_EQ(sim::text_at(22, 7, 8), "ab") << "undo brings back what was set aside, not the secret";
            sim::type("cd");
            return true;
        case 6:
            EXPECT_EQ(sim::text_at(22, 7, 10), "abcd");
            sim::push_key(13);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(edit(), "abcd");
    EXPECT_FALSE(last_line_secret());
    fn(12);
    enter();
    EXPECT_EQ(edit(), "abcd") << "its undo copy stays";
}

// A secret asked for while a line stands in the input line (typed, or kept
// because it could not be sent before a hang-up) is sent alone; undo on the
// next line brings the line back.
TEST_F(SecretTest, LineStandingAtTheQuestionIsNotPartOfTheSecret) {
    struct Case {
        const char* name;
        bool kept_unsent;  // else typed before the question
    };
    for (const Case& c : {Case{"typed", false}, Case{"kept unsent", true}}) {
        SCOPED_TRACE(c.name);
        reset_everything();
        init_editor();
        for (int f = 1; f <= 13; ++f) key_table[f] = (uint8_t)f;
        screen_hooks.secret_asked = [] { return host_asking; };
        host_asking = c.kept_unsent;
        if (c.kept_unsent) keep_unsent("hello");
        else sim::type("hello");
        sim::on_idle([step = 0]() mutable {
            switch (step++) {
            case 0:
                host_asking = true;
                return true;
            case 1:
                sim::type("pw");
                return true;
            case 2:
                EXPECT_EQ(sim::text_at(22, 7, 12), "**    ") << SCREEN_DUMP();
                sim::push_key(13);
                return true;
            default: return false;
            }
        });
        EXPECT_EQ(edit(), "pw");
        EXPECT_TRUE(last_line_secret());
        EXPECT_FALSE(editor_holds("pw"));
        host_asking = false;
        fn(12);
        enter();
        EXPECT_EQ(edit(), "hello") << "undo brings the line back";
        EXPECT_FALSE(last_line_secret());
    }
}

TEST_F(SecretTest, PromptBoxIsNotMasked) {
    scr::set_cursor(10, 5);
    sim::type("xy");
    check_when_idle([] { EXPECT_EQ(sim::text_at(10, 5, 6), "xy") << SCREEN_DUMP(); });
    EXPECT_EQ(prompt_line(20, "", "").text, "xy");
}

// ---- the key wait ----

TEST_F(EditorTest, WaitBlocksUntilALateKey) {
    sim::push_key_at(30000, 'a');
    sim::push_key_at(30000, 13);
    EXPECT_EQ(edit(), "a");
    EXPECT_GE(sim::now_ms(), 30000);
}

TEST_F(EditorTest, TypeaheadComesBeforeTheKeyboard) {
    sim::type("k");
    enter();
    queue_typeahead(sj("あいa"));
    EXPECT_EQ(edit(), sj("あいak"));
    EXPECT_TRUE(typeahead_queue.empty());
}

TEST_F(EditorTest, CarriageReturnInTheTypeaheadFinishesTheLine) {
    sim::type("later");
    queue_typeahead("/U\r");
    EXPECT_EQ(edit(), "/U");
}

TEST_F(EditorTest, StopRequestEndsTheLineEmpty) {
    sim::type("abc");
    check_when_idle([] { sim::request_stop(); });
    EXPECT_EQ(edit(), "");
    EXPECT_TRUE(run_flags.exit_requested);
    // a prompt open at that moment is not accepted
    run_flags.exit_requested = false;
    scr::set_cursor(22, 10);
    EXPECT_FALSE(prompt_line(64, "x", "").accepted);
}

TEST_F(EditorTest, ShiftedFunctionKeyIsSeenByThePassThatDispatchesIt) {
    key_table[13] = 11;  // shifted PF3: clear
    key_table[3] = 8;
    sim::type("abc");
    fn(7);
    sim::push_key(kbd::KEY_PF1 + 2, kbd::SHIFT);
    sim::type("X");
    enter();
    EXPECT_EQ(edit(), "X");
}

}  // namespace
