#include "chat/highlight.h"

#include <string>
#include <utility>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "chat/members.h"
#include "chat/received.h"
#include "platform/terminal/keyboard.h"
#include "support/sim_fixture.h"

namespace {

std::string padded(std::string_view handle) {
    std::string h(handle);
    h.resize(20, ' ');
    return h;
}

class HighlightTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        run_flags.program_dir.set("C:\\HARUMO\\");
        environment_record.highlight_to_me = 1;
    }
    std::vector<std::string> aliases() {
        std::vector<std::string> out;
        for (int i = 0; i < highlight.my_alias_count; ++i) out.push_back(u8(highlight.my_aliases[i].view()));
        return out;
    }
    std::vector<std::string> table() {
        std::vector<std::string> out;
        for (const auto& h : highlight.highlight_handles) out.push_back(h.str());
        return out;
    }
    void fill_table() {
        for (int i = 0; i < HIGHLIGHT_SLOTS; ++i) highlight.highlight_handles[i].set(padded(numbered("m", i + 1)));
    }
};

// ---- HANDLE.TXT ----

TEST_F(HighlightTest, AliasesAreTheFirstTenLinesFittedToTwentyColumns) {
    struct Case {
        const char* what;
        std::string file;               // UTF-8, converted to Shift-JIS
        std::vector<std::string> want;  // UTF-8
    };
    std::string twelve;
    std::vector<std::string> first_ten;
    for (int i = 1; i <= 12; ++i) {
        twelve += numbered("n", i) + "\r\n";
        if (i <= 10) first_ten.push_back(numbered("n", i));
    }
    const Case cases[] = {
        {"twelve lines", twelve, first_ten},
        {"long lines", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\r\n123456789ハルモハルモ\r\n",
         {"ABCDEFGHIJKLMNOPQRST", "123456789ハルモハル"}},
        {"blanks kept", " ハルモ \r\n", {" ハルモ "}},
        {"empty lines count", "\r\nハルモ\r\n\r\n", {"", "ハルモ", ""}},
        {"no final line end", "A\r\nB", {"A", "B"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::write_file("C:\\HARUMO\\HANDLE.TXT", sj(c.file));
        load_aliases();
        EXPECT_EQ(aliases(), c.want);
    }
}

TEST_F(HighlightTest, MissingHandleFileLeavesNoAliases) {
    sim::write_file("C:\\HARUMO\\HANDLE.TXT", "A\r\nB\r\n");
    load_aliases();
    ASSERT_EQ(highlight.my_alias_count, 2);

    // Read from the program's directory only, not the current one.
    run_flags.program_dir.set("C:\\OTHER\\");
    load_aliases();
    EXPECT_EQ(highlight.my_alias_count, 0);
    EXPECT_EQ(sim::bells(), 0);
}

// ---- the tests asked by the received-text processor ----

TEST_F(HighlightTest, OnlyRegisteredHandlesAreHighlighted) {
    highlight.highlight_handles[3].set(padded("Taro"));
    EXPECT_TRUE(is_highlighted(padded("Taro")));
    EXPECT_FALSE(is_highlighted("Taro"));  // handles are compared in their 20-byte form
    EXPECT_FALSE(is_highlighted(padded("Jiro")));
    EXPECT_FALSE(is_highlighted(""));      // never matched by a free slot
}

TEST_F(HighlightTest, RemarkAddressedToTheUser) {
    struct Case {
        const char* what;
        int to_me;
        std::string handle;                // UTF-8, "" before the first echo
        std::vector<std::string> aliases;  // UTF-8
        std::string remark;                // UTF-8
        int want;
    };
    const Case cases[] = {
        {"own handle", 1, "Me", {}, "hi Me!", 2},
        {"own handle, inner blank", 1, "Ta ro", {}, "Ta ro?", 2},
        {"setting off", 0, "Me", {"ハルモ"}, "Me ハルモ", 0},
        {"no echo yet", 1, "", {}, "anything", 0},
        {"no echo yet, empty remark", 1, "", {}, "", 0},
        {"no echo yet, alias", 1, "", {"ハルモ"}, "ハルモさん", 2},
        {"second alias", 1, "Me", {"X", "ハルモ"}, "やあハルモ", 2},
        {"empty alias", 1, "", {""}, "hello", 0},
        {"trailing blank, not there", 1, "", {"ハルモ "}, "ハルモさん", 0},
        {"trailing blank, there", 1, "", {"ハルモ "}, "ハルモ さん", 2},
        // "ア" is 83h 41h: its second byte is "A"
        {"alias inside a character", 1, "", {"A"}, "ア", 0},
        {"alias after a character", 1, "", {"A"}, "アA", 2},
        {"handle inside a character", 1, "A", {}, "ア", 0},
        {"nobody named", 1, "Me", {"ハルモ"}, "hello", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        highlight_reset();
        environment_record.highlight_to_me = (int16_t)c.to_me;
        if (c.handle.empty()) my_handle.clear();
        else my_handle.set(padded(sj(c.handle)));
        for (const std::string& a : c.aliases) highlight.my_aliases[highlight.my_alias_count++].set(sj(a));
        EXPECT_EQ(addressed_to_me(sj(c.remark)), c.want);
    }
}

// ---- the table ----

TEST_F(HighlightTest, StoreFillsTheFirstFreeSlotOnce) {
    EXPECT_TRUE(store_highlight(padded("A")));
    EXPECT_TRUE(store_highlight(padded("B")));
    EXPECT_TRUE(store_highlight(padded("A")));  // already there: no second slot
    EXPECT_EQ(table()[0], padded("A"));
    EXPECT_EQ(table()[1], padded("B"));
    EXPECT_TRUE(table()[2].empty());

    fill_table();
    EXPECT_FALSE(store_highlight(padded("new")));
    highlight.highlight_handles[6].clear();
    EXPECT_TRUE(store_highlight(padded("new")));
    EXPECT_EQ(table()[6], padded("new"));
}

TEST_F(HighlightTest, RegisterWhenNothingCanBeRegistered) {
    // A full table is reported in the message box (with its bell and its
    // second), before the member table is looked at.
    fill_table();
    const std::vector<std::string> full = table();
    members.member_count = 0;
    long long start = sim::now_ms();
    register_highlight();
    EXPECT_EQ(sim::bells(), 1);
    EXPECT_EQ(sim::now_ms() - start, 1000);
    EXPECT_EQ(table(), full);

    // With a free slot but no members beyond the two fixed ones: the bell only.
    highlight.highlight_handles[4].clear();
    reset_members();
    start = sim::now_ms();
    register_highlight();
    EXPECT_EQ(sim::bells(), 2);
    EXPECT_EQ(sim::now_ms() - start, 0);
    EXPECT_TRUE(table()[4].empty());
}

// ---- the menu ----

// The menus throw away what was typed ahead when they open, so the keys are
// scripted to come some time apart.
class HighlightMenuTest : public HighlightTest {
protected:
    static constexpr uint16_t UP = kbd::KEY_UP, DOWN = kbd::KEY_DOWN, CHOOSE = 13, CANCEL = 27;
    long long last_key_at = 0;
    // Keys with the milliseconds to wait before each.
    void script(std::initializer_list<std::pair<int, uint16_t>> keys) {
        last_key_at = sim::now_ms();
        for (const auto& [gap, k] : keys) sim::push_key_at(last_key_at += gap, k);
    }
    void script(std::vector<uint16_t> keys) {
        last_key_at = sim::now_ms();
        for (uint16_t k : keys) sim::push_key_at(last_key_at += 1000, k);
    }
    // Runs an action; it must end on the last scripted key, not because a
    // menu gave up waiting.
    void run(void (*action)()) {
        action();
        EXPECT_LT(sim::now_ms(), last_key_at + 1000) << "a menu timed out";
    }
};

TEST_F(HighlightMenuTest, EleventhRegistrationThenDelete) {
    fill_table();
    script({{1000, CHOOSE},                  // 登録: the table is full
            {2500, DOWN}, {1000, CHOOSE},    // 削除, the menu reopened on item 1
            {1000, DOWN}, {1000, CHOOSE},    // the second handle
            {1000, CANCEL}});
    run(highlight_menu);
    EXPECT_EQ(sim::bells(), 1);
    std::vector<std::string> want;
    for (int i = 1; i <= HIGHLIGHT_SLOTS; ++i) want.push_back(i == 2 ? "" : padded(numbered("m", i)));
    EXPECT_EQ(table(), want);

    // The freed slot is the one a registration fills.
    EXPECT_TRUE(store_highlight(padded("new")));
    EXPECT_EQ(table()[1], padded("new"));
}

TEST_F(HighlightMenuTest, DeleteListsTheUsedSlotsInOrder) {
    highlight.highlight_handles[0].set(padded("A"));
    highlight.highlight_handles[2].set(padded("C"));
    highlight.highlight_handles[5].set(padded("F"));
    script({DOWN, CHOOSE});
    run(delete_highlight);
    EXPECT_EQ(table()[0], padded("A"));
    EXPECT_TRUE(table()[2].empty());
    EXPECT_EQ(table()[5], padded("F"));

    script({CANCEL});
    run(delete_highlight);
    EXPECT_EQ(table()[0], padded("A"));
    EXPECT_EQ(table()[5], padded("F"));
    EXPECT_EQ(sim::bells(), 0);
}

TEST_F(HighlightMenuTest, ClearOnlyWhenConfirmedThenDeleteRings) {
    fill_table();
    const std::vector<std::string> full = table();
    script({DOWN, DOWN, CHOOSE, CHOOSE, CANCEL});  // クリア, クリアしない
    run(highlight_menu);
    EXPECT_EQ(table(), full);

    script({DOWN, DOWN, CHOOSE, DOWN, CHOOSE,  // クリア, クリア する
            UP, CHOOSE,                        // 削除: nothing left
            CANCEL});
    run(highlight_menu);
    for (const std::string& h : table()) EXPECT_TRUE(h.empty());
    EXPECT_EQ(sim::bells(), 1);
}

TEST_F(HighlightMenuTest, ToMeSettingStartsAtTheCurrentValue) {
    struct Case {
        const char* what;
        int before;
        std::vector<uint16_t> keys;  // in the setting's own menu
        int after;
    };
    const Case cases[] = {
        {"on, chosen as shown", 1, {CHOOSE}, 1},
        {"off, chosen as shown", 0, {CHOOSE}, 0},
        {"switched off", 1, {UP, CHOOSE}, 0},
        {"switched on", 0, {DOWN, CHOOSE}, 1},
        {"cancelled", 1, {UP, CANCEL}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        environment_record.highlight_to_me = (int16_t)c.before;
        std::vector<uint16_t> keys = {DOWN, DOWN, DOWN, CHOOSE};  // 自分宛
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.push_back(CANCEL);
        script(keys);
        run(highlight_menu);
        EXPECT_EQ(environment_record.highlight_to_me, c.after);
    }
}

}  // namespace
