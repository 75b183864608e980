// CHAT3.KEY into the slot table, and the dispatch of keys to the slots.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/key_definitions.h"
#include "app/startup.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/function_numbers.h"
#include "screen/key_reader.h"
#include "screen/pointer.h"
#include "support/sim_fixture.h"

namespace {

// Writes a key file, loads it and looks at the results in the globals key_table, key_labels and
// prefix_keys. Loading reports a fatal error by throwing ProgramEnd after printing to the console.
class KeyFileTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        run_flags.program_dir.set("C:\\HARUMO\\");
    }
    // Writes the lines (UTF-8, converted) as CHAT3.KEY with CR LF ends.
    static void write_key_file(const std::vector<std::string>& lines) {
        std::string bytes;
        for (const std::string& l : lines) bytes += sj(l) + "\r\n";
        sim::write_file("C:\\HARUMO\\CHAT3.KEY", bytes);
    }
    // The console message of a key file that ends the start, "" when it loads.
    static std::string load_error(const std::vector<std::string>& lines) {
        write_key_file(lines);
        try {
            load_key_definitions();
        } catch (const ProgramEnd& end) {
            EXPECT_EQ(end.exit_code, 1);
            std::string c = sim::console();
            // The line end and the bell that close the message are cut off, so that the cases hold
            // the text alone.
            if (c.size() >= 3 && c.substr(c.size() - 3) == "\r\n\a") c.resize(c.size() - 3);
            return u8(c);
        }
        return "";
    }
    static std::string label(int n) { return u8(key_labels[n].str()); }
};

TEST_F(KeyFileTest, ExitAloneIsEnough) {
    ASSERT_EQ(load_error({"F10 45"}), "");
    EXPECT_EQ(key_table[10], 45);
    for (int slot = 1; slot <= KEY_SLOTS; ++slot) {
        if (slot == 10) continue;
        EXPECT_EQ(key_table[slot], 0) << slot;
    }
    // A bound function key without a label gets six blanks, while an unbound one has an empty
    // label.
    EXPECT_EQ(label(10), "      ");
    EXPECT_EQ(label(1), "");
}

TEST_F(KeyFileTest, FatalErrors) {
    // Control keys are strict: a key cannot be both bound alone and used as the first of a
    // sequence, in either order, and it cannot be bound alone twice. At most three first keys fit:
    // ^X, ^Q and ^K take the places, ^XB shares the one of ^X, and ^BA is refused as the fourth.
    // The last two cases have no faulty line but lack function 45, the exit, and get a message of
    // their own.
    struct Case {
        std::vector<std::string> lines;
        std::string message;
    } cases[] = {
        {{"F1 -1", "F10 45"}, "F1 -1：キー定義に誤りがあります。"},
        {{"F10 45", "  F2 －３ label"}, "  F2 －３ label：キー定義に誤りがあります。"},
        {{"^X 5", "^XA 14", "F10 45"}, "^XA 14：キー定義に誤りがあります。"},
        {{"^XA 14", "^X 5", "F10 45"}, "^X 5：キー定義に誤りがあります。"},
        {{"^X 5", "^X 6", "F10 45"}, "^X 6：キー定義に誤りがあります。"},
        {{"^XA 1", "^QA 2", "^KA 3", "^XB 4", "^BA 5", "F10 45"}, "^BA 5：キー定義に誤りがあります。"},
        {{"^X@ 5", "F10 45"}, "^X@ 5：キー定義に誤りがあります。"},
        {{"^@A 5", "F10 45"}, "^@A 5：キー定義に誤りがあります。"},
        {{"^ 5", "F10 45"}, "^ 5：キー定義に誤りがあります。"},
        {{"F0 5", "F10 45"}, "F0 5：キー定義に誤りがあります。"},
        {{"F21 5", "F10 45"}, "F21 5：キー定義に誤りがあります。"},
        {{"FX 5", "F10 45"}, "FX 5：キー定義に誤りがあります。"},
        {{"Q 5", "F10 45"}, "Q 5：キー定義に誤りがあります。"},
        {{"U 5", "F10 45"}, "U 5：キー定義に誤りがあります。"},
        // a longer name is judged by its first ten bytes
        {{"F0000000001 5", "F10 45"}, "F0000000001 5：キー定義に誤りがあります。"},
        // control bytes of the line do not reach the console as they are
        {{"Q\x1b[2J 5", "F10 45"}, "Q?[2J 5：キー定義に誤りがあります。"},
        {{"F1 29", "^M 5"}, "終了（機能４５）を割り付けてください。"},
        {{}, "終了（機能４５）を割り付けてください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        reset_everything();
        // The reset also drops the program directory that SetUp had set, and the key file is
        // looked up there.
        run_flags.program_dir.set("C:\\HARUMO\\");
        EXPECT_EQ(load_error(c.lines), c.message);
    }
}

TEST_F(KeyFileTest, MissingFile) {
    try {
        load_key_definitions();
        FAIL() << "loaded without a file";
    } catch (const ProgramEnd&) {
    }
    EXPECT_EQ(u8(sim::console()), "キー定義ファイルが有りません。\r\n\a");
}

TEST_F(KeyFileTest, KeyNamesAndTheirSlots) {
    // Slots 1 to 20 are function keys and 21 to 29 named keys. A control code c has slot 30 + c,
    // so ^M, code 13, has 43. Sequences start at 62 with 32 slots for each first key: ^XA is 62 +
    // 1 = 63, ^QA is 62 + 32 + 1 = 95 and ^K[ is 62 + 64 + 27 = 153.
    ASSERT_EQ(load_error({
                  "; a comment line",
                  "",
                  "   \t",
                  "  F1 29 help",
                  "f2 37",
                  "F１２ ４０",
                  "F20 41",
                  "^M 5",
                  "^[ 13",
                  "^^ 3",
                  "^_ 4",
                  "^\\ 1",
                  "^] 2",
                  "UP 18",
                  "DOWN 19",
                  "HELP 33",
                  "HOME 16",
                  "CLS 11",
                  "INS 12",
                  "DEL 6",
                  "DUP 14",
                  "ENDKEY 17",
                  "UPPPPPPPPPPPPPP 20",  // slot 21 again, read from its first ten bytes
                  "F3 99",
                  "F4 abc",
                  // the highest function number binds, the one above it not
                  "F5 " + std::to_string(F_LAST),
                  "F6 " + std::to_string(F_LAST + 1),
                  "^xa 21",
                  "^XB 22",
                  "^qa 23",
                  "^K[ 24",
                  "F10 45 終了 ignored words",
              }),
              "");
    // Slots 3, 4 and 6 stay 0 because a function that is too high or not a number is skipped
    // without an error, unlike a negative one. Slot 21 holds 20 and not 18, since a later line for
    // a named key replaces the earlier one.
    struct Case {
        int slot;
        int function;
    } cases[] = {
        {1, 29},  {2, 37},  {12, 40}, {20, 41}, {43, 5},  {57, 13}, {60, 3},  {61, 4},
        {58, 1},  {59, 2},  {21, 20}, {22, 19}, {23, 33}, {24, 16}, {25, 11}, {26, 12},
        {27, 6},  {28, 14}, {29, 17}, {3, 0},   {4, 0},   {63, 21}, {64, 22}, {95, 23},
        {126 + 27, 24},   {10, 45}, {5, F_LAST}, {6, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(key_table[c.slot], c.function) << "slot " << c.slot;
    // the first keys of sequences are marked, and so cannot be bound alone
    EXPECT_EQ(key_table[24 + 30], 0x80);
    EXPECT_EQ(key_table[17 + 30], 0x80);
    EXPECT_EQ(key_table[11 + 30], 0x80);
    // First keys are kept in the order in which the file introduces them, and that position
    // selects the block of 32 slots.
    EXPECT_EQ(prefix_keys[0], 24);
    EXPECT_EQ(prefix_keys[1], 17);
    EXPECT_EQ(prefix_keys[2], 11);
}

TEST_F(KeyFileTest, LabelsAreCutToSixBytesAndCentred) {
    ASSERT_EQ(load_error({
                  "F1 5 ABCDEFG",
                  "F2 5 送信",
                  "F3 5 ABC",
                  "F4 5 AAAAAあB",
                  "F5 5 ;comment",
                  "F6 5",
                  "F7 5 ｳｲﾝﾄﾞ",
                  "F8 5 全角四字",
                  "F10 45 x",
                  "F10 45 終了",
              }),
              "");
    // An odd blank goes to the right: ABC has three bytes and gets one blank before and two after.
    // Half-width kana count one byte each, full-width characters two. In case 4 the double-byte
    // character would need bytes 6 and 7, so it is left out and the B behind it takes the last
    // place. For F10 the later line wins.
    struct Case {
        int key;
        const char* label;
    } cases[] = {
        {1, "ABCDEF"}, {2, " 送信 "}, {3, " ABC  "}, {4, "AAAAAB"}, {5, "      "},
        {6, "      "}, {7, "ｳｲﾝﾄﾞ "}, {8, "全角四"}, {10, " 終了 "}, {9, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.key), c.label) << "F" << c.key;
    EXPECT_EQ(key_labels[10].size(), 6);
}

TEST_F(KeyFileTest, OverlongAndBrokenLinesAreReadSafely) {
    // 0x81 is the first byte of a double-byte character, so the label is both far too long and
    // made of bytes that look like halves of characters.
    std::string bytes = "F1 5 " + std::string(3000, '\x81') + "\r\n";
    // The length of 9 is given because the literal contains a NUL.
    bytes += std::string("UP\x00\x01 18\r\n", 9);  // control bytes as delimiters
    bytes += "UPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPPP 19\r\n";
    bytes += "F10 45\r\n";
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", bytes);
    load_key_definitions();
    EXPECT_EQ(key_table[1], 5);
    // Both UP lines reach slot 21, and the long name comes last, hence 19 and not 18.
    EXPECT_EQ(key_table[21], 19);
    EXPECT_EQ(key_table[10], 45);
    EXPECT_EQ(key_labels[1].size(), 6);
    // a lead byte that ends the file is a character of its own
    reset_everything();
    run_flags.program_dir.set("C:\\HARUMO\\");
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", "F10 45\r\n^\xFF");
    EXPECT_NO_THROW(load_key_definitions());
}

// ---- the dispatch ----

class DispatchTest : public KeyFileTest {
protected:
    void SetUp() override {
        KeyFileTest::SetUp();
        // The function numbers double as menu choices, so the value dispatch returns tells which
        // binding ran. Function 23 on ^A has no menu meaning and serves to show a key that is used
        // up without a result.
        ASSERT_EQ(load_error({"F10 45", "F3 1", "F13 2", "^XA 3", "^XB 4", "^Q 5", "^A 23", "UP 12",
                              "DOWN 1", "HOME 2", "CLS 3", "INS 4", "DEL 5", "DUP 12", "EN 1"}),
                  "");
        key_mode = 2;  // the menus' meanings make the slot that ran visible
    }
    // Dispatches the key; the menu meaning it reached, 0 for none.
    static int dispatch(uint16_t key) {
        // The key is handed over in the global last_key, which dispatch_key sets to 0 when it has
        // used the key and leaves alone otherwise.
        last_key = key;
        return dispatch_key();
    }
};

TEST_F(DispatchTest, KeysReachTheirSlots) {
    // Shift adds ten to a function key: PF3 becomes 13 and runs function 2 in place of 1. Shifted
    // PF12 would be 22, above the last function key 20, and must not run slot 22, which belongs to
    // DOWN.
    struct Case {
        uint16_t key;
        bool shift;
        int request;
        bool consumed;
    } cases[] = {
        {kbd::KEY_PF1 + 2, false, 1, true},
        {kbd::KEY_PF1 + 2, true, 2, true},     // counts as function key 13
        {kbd::KEY_PF1 + 11, true, 0, false},   // 22: no such key
        {kbd::KEY_PF1 + 11, false, 0, false},  // unbound
        {kbd::KEY_PF1 + 12, false, 2, true},
        {17, false, 5, true},
        {1, false, 0, true},  // function 23 means nothing in a menu, and is used up
        {2, false, 0, false},
        {kbd::KEY_ROLLUP, false, 12, true},
        {kbd::KEY_ROLLDOWN, false, 1, true},
        {kbd::KEY_HOME, false, 2, true},
        {kbd::KEY_CLS, false, 3, true},
        {kbd::KEY_INS, false, 4, true},
        {kbd::KEY_DEL, false, 5, true},
        {kbd::KEY_DUP, false, 12, true},
        {kbd::KEY_EL, false, 1, true},
        {0x8857, false, 0, false},
        {'a', false, 0, false},
        {0x82A0, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.key << " shift " << c.shift);
        // This global stays set between calls, so every row assigns it.
        shifted = c.shift;
        EXPECT_EQ(dispatch(c.key), c.request);
        EXPECT_EQ(last_key, c.consumed ? 0 : c.key);
    }
}

TEST_F(DispatchTest, SecondKeyOfASequence) {
    // Upper case, lower case and the control code of a letter all count as the same second key:
    // 'a', 'A' and 1 each have index 1 and lead to slot 63. When nothing is bound the first key is
    // still used up, and the second is left in last_key for the caller.
    struct Case {
        uint16_t second;
        int request;
        uint16_t left;  // the key left for the caller
    } cases[] = {
        {'a', 3, 0}, {'A', 3, 0}, {1, 3, 0}, {'b', 4, 0},
        {'c', 0, 'c'},        // no function: the key stays
        {'@', 0, '@'},        // no letter index
        {0x82A0, 0, 0x82A0},  // a double-byte character
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.second);
        // The second key is queued beforehand, so dispatch_key finds it as soon as it asks.
        sim::push_key(c.second);
        EXPECT_EQ(dispatch(24), c.request);
        EXPECT_EQ(last_key, c.left);
    }
}

TEST_F(DispatchTest, PrefixPromptOnRow23IsTakenAwayAgain) {
    scr::set_cursor(23, 1);
    scr::print("row 23 text");
    // The cursor is put away from row 23 so that its return can be told from staying where the
    // prompt was.
    scr::set_cursor(22, 9);
    std::string shown;
    // Idle time comes while dispatch_key waits for the second key, the one moment when the prompt
    // is visible. The callback saves the row once and then supplies the key that ends the wait.
    sim::on_idle([&] {
        if (!shown.empty()) return false;
        shown = sim::text_at(23, 1, 12);
        sim::push_key('b');
        return true;
    });
    EXPECT_EQ(dispatch(24), 4);
    // The prompt covers two columns, so "row 23 text" shows as "^Xw 23 text" until the row is
    // restored.
    EXPECT_EQ(shown, "^Xw 23 text ");
    EXPECT_EQ(sim::text_at(23, 1, 11), "row 23 text");
    EXPECT_EQ(scr::cursor_row(), 22);
    EXPECT_EQ(scr::cursor_col(), 9);
}

TEST_F(DispatchTest, PrefixWaitsFiveSecondsAtMost) {
    // A key at 4900 ms still completes the sequence. One at 5100 comes too late: the wait ends at
    // 5000 with no function, and the first key is used up all the same.
    struct Case {
        long long key_at;
        int request;
        long long ended_at;
    } cases[] = {{4900, 3, 4900}, {5100, 0, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key_at);
        reset_everything();
        // The reset clears the bindings along with the clock and any key still queued, so the key
        // file has to be loaded again.
        SetUp();
        sim::push_key_at(c.key_at, 'a');
        EXPECT_EQ(dispatch(24), c.request);
        EXPECT_EQ(last_key, 0);
        EXPECT_EQ(sim::now_ms(), c.ended_at);
    }
}

TEST_F(DispatchTest, PromptBoxRunsOnlyTheEditingFunctions) {
    key_mode = 1;
    // ^A is bound to function 23: used up without effect
    last_key = 1;
    dispatch_key();
    EXPECT_EQ(last_key, 0);
    EXPECT_EQ(key_mode, 1);
}

// ---- our sample file ----

std::string sample_key_file() {
    // The sample is found relative to this source file, two directories up and then in data. If it
    // cannot be opened the result is an empty string, which the caller checks for.
    std::string here = __FILE__;
    std::string path = here.substr(0, here.rfind('/')) + "/../../data/CHAT3.KEY";
    // Binary mode keeps the CR LF ends and the double-byte text as they are in the file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST_F(KeyFileTest, SampleFileReachesEveryFunction) {
    std::string bytes = sample_key_file();
    ASSERT_FALSE(bytes.empty());
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", bytes);
    load_key_definitions();
    // slots a terminal can deliver: PF1..PF12 and, shifted, 11..20; PageUp,
    // PageDown, Home, Insert, Delete and End; the control codes 1..31; the
    // sequences of the prefix keys in use
    auto reachable = [](int slot) {
        if (slot <= 20) return true;
        // Slots 23, 25 and 28, which are HELP, CLS and DUP, are left out, so a function bound only
        // to one of them counts as not reachable.
        if (slot <= 29) return slot == 21 || slot == 22 || slot == 24 || slot == 26 || slot == 27 || slot == 29;
        if (slot <= 61) return slot > 30;
        // The reverse of the slot formula: slot 95 gives 33, so block 1 and letter 1. A remainder
        // of 0 stands for no letter and is never reachable.
        int e = (slot - 62) / 32, n = (slot - 62) % 32;
        return n != 0 && prefix_keys[e] != 0;
    };
    for (int f = 1; f <= F_LAST; ++f) {
        // Functions 33 to 35 are exempt; the sample need not bind them to a reachable key.
        if (f >= 33 && f <= 35) continue;
        bool found = false;
        // The mask removes the 0x80 mark of a first key, so such a slot counts as function 0 and
        // matches nothing.
        for (int slot = 1; slot <= KEY_SLOTS; ++slot)
            if ((key_table[slot] & 0x7F) == f && reachable(slot)) found = true;
        EXPECT_TRUE(found) << "function " << f;
    }
    // The lookup in the other direction, from the exit function to its function key, must agree
    // with the table.
    EXPECT_EQ(function_key_of(45), 10);
    EXPECT_EQ(label(10), " 終了 ");
    // Backspace and Tab stay with the editor
    EXPECT_EQ(key_table[8 + 30], 0);
    EXPECT_EQ(key_table[9 + 30], 0);
}

}  // namespace
