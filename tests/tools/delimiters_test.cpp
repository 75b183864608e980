/*
 * Checks how a list of handle delimiters is split and validated, which pattern becomes active, how
 * its label looks and how the menu changes the choice. Lists and patterns are written in UTF-8 and
 * converted to Shift-JIS on the way in, because the limits count bytes of that encoding. The tests
 * work on the program's global records, which SimTest resets before each one. For the menu tests,
 * keys are queued with times ahead before the menu is opened.
 */
#include "tools/delimiters.h"

#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"

namespace {

class DelimitersTest : public SimTest {
protected:
    // Keys pressed while the menu is open (it drops what was typed before).
    void press_later(std::initializer_list<uint16_t> keys) {
        // The first key falls due 200 ms from now and the others 100 ms apart, late enough not to
        // be dropped when the menu opens.
        long long at = sim::now_ms() + 100;
        for (uint16_t k : keys) sim::push_key_at(at += 100, k);
    }
    // The list and the index must be in the record before init_delimiters runs, as it works out
    // the active pattern from both.
    void use_list(const std::string& sjis, int index) {
        environment_record.handle_delimiters.set(sjis);
        environment_record.delimiter_index = (int16_t)index;
        init_delimiters();
    }
    std::vector<std::string> patterns() {
        std::vector<std::string> out;
        // Slots are numbered from 1, so the loop includes delimiter_count itself.
        for (int i = 1; i <= delimiters.delimiter_count; ++i) out.push_back(u8(delimiters.delimiter_patterns[i].view()));
        return out;
    }
};

TEST_F(DelimitersTest, ListIsSplitAtBlanksAndChecked) {
    struct Case {
        std::string list;
        bool valid;
        std::vector<std::string> patterns;
    };
    // An invalid list still yields the patterns ahead of the bad one: an eleventh pattern fails
    // the list but leaves ten. A lone one-byte pattern at the very end fails, while the same one
    // with a blank behind it passes.
    const Case cases[] = {
        {"(,) [::] ～<>", true, {"(,)", "[::]", "～<>"}},
        {"", true, {}},
        {"   ", true, {}},
        {"(,)　[::]", true, {"(,)", "[::]"}},  // a full-width blank separates too
        {"(,),[::]", true, {"(,),[::]"}},       // a comma does not
        {"  (,)  ", true, {"(,)"}},
        {"(abcdefgh)", true, {"(abcdefgh)"}},   // 10 bytes
        {"(,) (abcdefghij) [::]", false, {"(,)"}},  // 12 bytes
        {"1) 2) 3) 4) 5) 6) 7) 8) 9) 10) 11)", false, {"1)", "2)", "3)", "4)", "5)", "6)", "7)", "8)", "9)", "10)"}},
        {"1) 2) 3) 4) 5) 6) 7) 8) 9) 10)", true, {"1)", "2)", "3)", "4)", "5)", "6)", "7)", "8)", "9)", "10)"}},
        {"(,) >", false, {"(,)"}},
        {"(,) > ", true, {"(,)", ">"}},
        {"無", false, {}},
        {"「」", true, {"「」"}},  // two characters in four bytes
        {"無＞", true, {"無＞"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        std::string list = sj(c.list);
        EXPECT_EQ(delimiter_list_valid(list), c.valid);
        DelimiterState parsed;
        // A count no list can give, so a parse that left it untouched would show, even for an
        // empty or invalid list.
        parsed.delimiter_count = 99;
        EXPECT_EQ(parse_delimiter_list(list, &parsed), c.valid);
        // patterns() reads the global state, so the parsed result is put there first.
        delimiters = parsed;
        EXPECT_EQ(patterns(), c.patterns);
    }
}

TEST_F(DelimitersTest, ActivePatternIsTheIndexedOne) {
    struct Case {
        const char* list;
        int index;
        const char* active;
    };
    const Case cases[] = {
        {"(,) [::] ～<>", 2, "[::]"},
        {"(,) [::] ～<>", 3, "～<>"},
        {"(,) [::] ～<>", 4, ""},         // beyond the patterns: an empty slot
        {"(,) [::] (abcdefghijk)", 2, "[::]"},  // invalid list: what was kept
        {"(,) [::] (abcdefghijk)", 3, ""},
        {"", 1, ""},
        // a damaged CHAT.ENV: no slot is named
        {"(,) [::] ～<>", 0, ""},
        {"(,) [::] ～<>", 11, ""},
        {"(,) [::] ～<>", -5, ""},
        {"(,) [::] ～<>", 30000, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list) + " #" + std::to_string(c.index));
        // An old value that must go: where an empty pattern is expected, it proves the field was
        // written and not just left alone.
        environment_record.active_delimiter.set("old");
        use_list(sj(c.list), c.index);
        EXPECT_EQ(u8(environment_record.active_delimiter.view()), c.active);
    }
}

TEST_F(DelimitersTest, LabelShowsWhereTheHandleGoes) {
    struct Case {
        const char* pattern;
        const char* label;
    };
    // The last character, of one or two bytes, goes behind the handle and everything before it in
    // front. 無 stands for no opening delimiter and shows as a blank.
    const Case cases[] = {
        {"(,)", "(,handle)"}, {"[::]", "[::handle]"}, {"～<>", "～<handle>"},
        {"無)", " handle)"},  {"無＞", " handle＞"},   {">", "handle>"},
        {"「」", "「handle」"}, {"", "handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(u8(delimiter_label(sj(c.pattern))), c.label);
    }
}

TEST_F(DelimitersTest, MenuChoosesThePattern) {
    use_list(sj("(,) [::] ～<>"), 2);
    press_later({31, 13});  // down to the third
    choose_delimiter(24, 70);
    EXPECT_EQ(environment_record.delimiter_index, 3);
    EXPECT_EQ(u8(environment_record.active_delimiter.view()), "～<>");
    EXPECT_EQ(u8(menu.menu_title.view()), "ハンドル区切り選択");
    ASSERT_EQ(menu.menu_count, 3);
    EXPECT_EQ(u8(menu_choice_text()), "～<handle>");
}

TEST_F(DelimitersTest, MenuCancelOrNothingToChooseChangesNothing) {
    use_list(sj("(,) [::] ～<>"), 2);
    // Moves to another choice before cancelling, so a menu that stored each move would be caught.
    press_later({31, 27});
    choose_delimiter(24, 70);
    EXPECT_EQ(environment_record.delimiter_index, 2);
    EXPECT_EQ(environment_record.active_delimiter.view(), "[::]");

    use_list("", 2);
    // Cleared by hand because the menu above left its count behind; a 0 afterwards shows that no
    // new one was built. No keys are queued, so the call has to return by itself.
    menu.menu_count = 0;
    choose_delimiter(24, 70);
    EXPECT_EQ(menu.menu_count, 0) << "no menu without patterns";
    EXPECT_EQ(environment_record.delimiter_index, 2);
}

TEST_F(DelimitersTest, MenuWithADamagedIndexStillWorks) {
    use_list(sj("(,) [::] ～<>"), 0);
    // The first Enter has no choice to take and must not close the menu; the down key then reaches
    // the first pattern and the second Enter takes it, giving index 1.
    press_later({13, 31, 13});  // nothing is current at first
    choose_delimiter(24, 70);
    EXPECT_EQ(environment_record.delimiter_index, 1);
    EXPECT_EQ(environment_record.active_delimiter.view(), "(,)");
}

}  // namespace
