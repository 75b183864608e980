/*
 * Tests the path check, the path and file-name prompts and the file browser against a scratch
 * directory that stands for drive C. The prompts and the browser block until they are answered, so
 * each test first hands script() a list of steps: some send keys, others copy the open box or menu
 * into locals of the test. The assertions run after the call returns, on those copies and on the
 * returned AskResult. The browser also keeps its directory and last item in file_select, which the
 * tests set beforehand to choose where it opens.
 */
#include "tools/file_select.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/environment.h"
#include "app/startup.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/terminal/input_method.h"
#include "platform/terminal/keyboard.h"
#include "platform/terminal/screen.h"
#include "screen/editor.h"
#include "screen/key_table.h"
#include "screen/layout.h"
#include "screen/menu.h"
#include "screen/screen_save.h"
#include "support/key_script.h"
#include "support/sim_fixture.h"

namespace {

constexpr uint16_t ESC = 27, CR = 13;
constexpr uint16_t UNDO_KEY = kbd::KEY_PF1 + 11;   // function key 12


class FileSelectTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prepare();
    }
    // Removes any idle callback, because steps hold pointers to locals of a test that has ended.
    void TearDown() override { sim::on_idle(nullptr); }

    // Kept apart from SetUp() because a test that calls reset_everything() between its cases has
    // to make these settings again.
    void prepare() {
        key_table[27 + 30] = 13;   // ESC: clear, or cancel the prompt
        key_table[12] = 12;        // function key 12: bring back the undo text
        run_flags.program_dir.set("C:\\HARUMO\\");
    }

    // The string is filled when the script reaches this step, not when the step is made, so it
    // must outlive the dialog call.
    Step look_row(int row, std::string* into) {
        return [row, into] { *into = trimmed_row(row); };
    }
    // The prompt's text as it stands in the box.
    Step look_prompt(std::string* into) {
        return [into] {
            // Columns 10 to 73 are the 64 columns of the field. Trailing blanks are stripped, so
            // text that ends in blanks looks the same as text without them.
            std::string t = sim::text_at(22, 10, 73);
            while (!t.empty() && t.back() == ' ') t.pop_back();
            *into = t;
        };
    }

    static void make_dir(const std::string& dos_path_below_c) {
        std::filesystem::create_directories(sim::host_root() + "/" + dos_path_below_c);
    }
    // Maps drive A onto a directory inside drive C's scratch directory.
    static std::string drive_a(bool ready = true) {
        std::string host = sim::host_root() + "/drive-a";
        // With ready false the drive is still mapped, but to a directory that does not exist,
        // which plays the part of a drive without a disk.
        if (ready) std::filesystem::create_directories(host);
        drives::map('A', host);
        return host;
    }
};

// ---- the path check ----

TEST_F(FileSelectTest, DirectoryPathsAsTheSystemTakesThem) {
    // 3 bytes for the drive and root, 6 times 9 for the full names and 6 for the last name give
    // 63, the longest path accepted.
    std::string max_path = "C:\\";
    for (int i = 0; i < 6; ++i) max_path += "AAAAAAAA\\";
    max_path += "BBBBB\\";
    struct Case {
        std::string path;   // UTF-8
        bool valid;
    };
    // A path is an optional drive, then names that each end in a backslash; a name has up to 8
    // bytes and an optional extension of 1 to 3. Lengths count bytes after conversion, so four
    // kanji fill a name and five are too many.
    const Case cases[] = {
        {"b:", true},
        {"b:\\log\\", true},
        {"\\", true},
        {"C:\\", true},
        {"log\\", true},
        {".\\", true},
        {"..\\..\\X\\", true},
        {"C:\\CHAT\\LOGS.OLD\\", true},
        {"ABCDEFGH.XYZ\\", true},
        {"$LOG#(1)\\", true},
        {"表\\", true},          // the trail byte of 表 is a backslash
        {"日本語漢\\", true},     // 8 bytes
        {"ﾛｸﾞ\\", true},
        {"日本語漢字\\", false},  // 10 bytes
        {"ABCDEFGHI\\", false},
        {"A.XYZW\\", false},
        {"A.B.C\\", false},
        {".A\\", false},
        {"A.\\", false},
        {"A B\\", false},
        {"A*\\", false},
        {"A?\\", false},
        {"A+B\\", false},
        {"C:\\\\", false},
        {"C:\\LOG\\\\", false},
        {"1:\\", false},
        {"C:X:", false},
        {"C:\\X:", false},
        {"\\LOG", false},
    };
    for (const Case& c : cases) EXPECT_EQ(valid_dos_path(sj(c.path)), c.valid) << c.path;
    ASSERT_EQ(max_path.size(), 63u);
    EXPECT_TRUE(valid_dos_path(max_path));
    // Dropping the closing backslash and adding "B\" gives 64 bytes. The last name is still a good
    // one of six letters, so length alone causes the refusal.
    EXPECT_FALSE(valid_dos_path(max_path.substr(0, 62) + "B\\")) << "64 bytes";
}

// ---- the path prompt ----

TEST_F(FileSelectTest, PathPromptCompletesWhatWasTyped) {
    struct Case {
        const char* typed;
        const char* result;
    };
    // A lone letter is taken as a drive and gets a colon; other text gets a closing backslash
    // unless it has one. The test for that backslash must go by characters: the last byte of 表 has
    // the same value, yet a backslash is still added.
    const Case cases[] = {
        {"b", "b:"},
        {"B", "B:"},
        {"b:\\log", "b:\\log\\"},
        {"b:\\log\\", "b:\\log\\"},
        {"c:", "c:"},
        {"log", "log\\"},
        {"  b  ", "b:"},
        {"表", "表\\"},   // its trail byte is no backslash
        {"", ""},   // the current directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        script({typed(c.typed)});
        AskResult r = ask_path("Path", "");
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.text, sj(c.result));
    }
}

TEST_F(FileSelectTest, PathPromptRefusesABadPathAndAsksAgain) {
    // 63 bytes typed: the closing "\" makes it 64
    const std::string long_path = "C:\\" + std::string(8, 'A') + "\\" + std::string(8, 'B') + "\\" +
                                  std::string(8, 'C') + "\\" + std::string(8, 'D') + "\\" + std::string(8, 'E') +
                                  "\\" + std::string(8, 'F') + "\\" + std::string(6, 'G');
    ASSERT_EQ(long_path.size(), 63u);
    std::string second_prompt;
    // The refused text is offered again in the field, so ESC has to empty it before "b" is typed;
    // otherwise the letter would join the long path.
    script({typed(long_path), look_prompt(&second_prompt), keys({ESC}), typed("b")});
    const int bells = sim::bells();
    AskResult r = ask_path("Path", "");
    EXPECT_EQ(sim::bells(), bells + 1) << "the message box rings";
    // The 63 typed bytes and the added backslash make 64, which exactly fill the columns
    // look_prompt() reads.
    EXPECT_EQ(second_prompt, (long_path + "\\").substr(0, 64)) << "the text as it stands, cut to the field";
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "b:");
}

TEST_F(FileSelectTest, CancelPutsTheScreenAndTheInputLineBack) {
    // Each row gets a letter of its own, so a row that is not restored, or is restored in the
    // wrong place, changes the dump.
    for (int r = 1; r <= 24; ++r) {
        scr::set_cursor(r, 1);
        scr::print(std::string(80, (char)('a' + r % 26)));
    }
    // The prompt edits with the same editor as the main input line, so the text standing there has
    // to survive the call.
    editor.current.line_left.set("main line");
    const std::string before = sim::dump();
    std::string title, inside;
    // ESC empties the line, a second ESC cancels
    script({look_row(21, &title), [&] { inside = sim::text_at(22, 10, 74); }, keys({ESC}), keys({ESC})});
    AskResult r = ask_path(sj("記録ファイルパス名"), "C:\\LOG\\");
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(sim::dump(), before) << "the rows come back";
    EXPECT_EQ(current_line(), "main line");
    EXPECT_FALSE(screen_save.save_held);
    EXPECT_NE(title.find("記録ファイルパス名"), std::string::npos) << title;
    // Columns 10 to 74 are 65 cells: 7 for the path and 58 blanks. Without the clearing, the
    // letters printed above would show through.
    EXPECT_EQ(inside, "C:\\LOG\\" + std::string(65 - 7, ' ')) << "the initial text, the rest cleared";
}

TEST_F(FileSelectTest, PromptBoxFrameAndPlaces) {
    std::vector<uint16_t> frame;
    std::string title;
    uint8_t title_attr = 0;
    int cursor_col = 0;
    script({[&] {
        // Rows 21 and 22 are read at columns 8, 9 and 75, row 23 at 9 and 75. The frame runs from
        // column 9 to 75, and column 8 is a blank margin beside it.
        frame = {sim::char_at(21, 8), sim::char_at(21, 9), sim::char_at(21, 75), sim::char_at(22, 8),
                 sim::char_at(22, 9), sim::char_at(22, 75), sim::char_at(23, 9), sim::char_at(23, 75)};
        title = sim::text_at(21, 40, 44);
        title_attr = sim::attr_at(21, 40);
        cursor_col = scr::cursor_col();
    }});
    scr::set_cursor(21, 1);
    // Fills the row that the top of the box covers, so the blank expected at column 8 must have
    // been written by the prompt.
    scr::print(std::string(80, 'x'));
    ask_path("TITLE", "");
    const std::vector<uint16_t> want = {' ', 0x98, 0x99, ' ', 0x96, 0x96, 0x9A, 0x9B};
    EXPECT_EQ(frame, want);
    // The middle of columns 9 to 75 is 42, so the five letters stand at 40 to 44.
    EXPECT_EQ(title, "TITLE") << "centred in the top line";
    EXPECT_EQ(title_attr, ATTR_REV_CYAN);
    EXPECT_EQ(cursor_col, 10);
}

TEST_F(FileSelectTest, InputFrontEndIsOffWhileThePromptIsOpen) {
    environment_record.fep_control = 1;
    // The front end is on beforehand; otherwise finding it off during the prompt would prove
    // nothing. It is sampled in a step because the state is back by the time the call returns.
    ime::switch_on();
    bool on_during = true;
    script({[&] { on_during = ime::is_on(); }, typed("b")});
    ask_path("Path", "");
    EXPECT_FALSE(on_during);
    EXPECT_TRUE(ime::is_on()) << "back on afterwards";
}

// ---- the file-name prompt ----

class FileNameTest : public FileSelectTest {
protected:
    void SetUp() override {
        // The base goes first, since it sets up the simulated drive these files are written to.
        FileSelectTest::SetUp();
        files();
    }
    static void files() {
        sim::write_file("C:\\HARUMO\\CHAT.SEL", "a\r\n");
        sim::write_file("C:\\HARUMO\\chat.txt", "b\r\n");
        sim::write_file("C:\\HARUMO\\SUB\\MEMO.SEL", "c\r\n");
        // A directory whose name already carries the default extension, so that a check for mere
        // existence would wrongly accept "dir".
        make_dir("HARUMO/DIR.SEL");
    }
};

TEST_F(FileNameTest, NamesGetTheDefaultExtension) {
    struct Case {
        const char* typed;
        const char* result;
    };
    // The extension is added when the last part of the path has none; the dots of "..\" do not
    // count as one. The typed letter case is kept in the result although the files on disk are in
    // another case.
    const Case cases[] = {
        {"chat", "chat.SEL"},
        {"chat.txt", "chat.txt"},
        {"sub\\memo", "sub\\memo.SEL"},
        {"..\\HARUMO\\chat", "..\\HARUMO\\chat.SEL"},
        {"C:chat", "C:chat.SEL"},
        {"C:\\HARUMO\\CHAT.SEL", "C:\\HARUMO\\CHAT.SEL"},
        {" chat ", "chat.SEL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        script({typed(c.typed)});
        AskResult r = ask_file_name("File", "", ".SEL");
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.text, c.result);
    }
}

TEST_F(FileNameTest, AMissingFileIsAskedForAgain) {
    struct Case {
        const char* typed;
        const char* shown_again;
    };
    const Case cases[] = {
        {"nofile", "nofile.SEL"},
        {"dir", "dir.SEL"},            // a directory, not a file
        {"*", "*.SEL"},                // a pattern names no file
        {"nodir\\chat", "nodir\\chat.SEL"},
        {"Q:chat", "Q:chat.SEL"},      // no such drive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::string again;
        // After the error the name is back in the field with its extension, so the first ESC
        // empties it and the second cancels the prompt.
        script({typed(c.typed), look_prompt(&again), keys({ESC}), keys({ESC})});
        const int bells = sim::bells();
        AskResult r = ask_file_name("File", "", ".SEL");
        EXPECT_FALSE(r.accepted);
        EXPECT_EQ(again, c.shown_again);
        EXPECT_EQ(sim::bells(), bells + 1) << "one message box";
        EXPECT_FALSE(screen_save.save_held);
    }
}

TEST_F(FileNameTest, AnEmptyNameOpensTheBoxAgain) {
    std::string title;
    // The title is read after the empty answer, so it comes from the box that was opened a second
    // time.
    script({typed(""), look_row(21, &title), typed("chat")});
    const int bells = sim::bells();
    AskResult r = ask_file_name(sj("選択ファイル名"), "", ".SEL");
    EXPECT_EQ(sim::bells(), bells) << "no message";
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "chat.SEL");
    EXPECT_NE(title.find("選択ファイル名　（パス名を付けてもよい）"), std::string::npos) << title;
}

TEST_F(FileNameTest, UndoBringsBackTheInitialTextAfterAnError) {
    std::string first, again;
    // The first ESC empties "chat" and "zzz" is refused, coming back as "zzz.SEL". Refilling the
    // field must leave the undo text alone, or the function key would not bring back "chat".
    script({look_prompt(&first), keys({ESC}), typed("zzz"), look_prompt(&again), keys({UNDO_KEY, CR})});
    AskResult r = ask_file_name("File", "chat", ".SEL");
    EXPECT_EQ(first, "chat") << "the initial text is typed in";
    EXPECT_EQ(again, "zzz.SEL");
    EXPECT_TRUE(r.accepted);
    EXPECT_EQ(r.text, "chat.SEL");
}

// ---- the browser ----

class BrowserTest : public FileSelectTest {
protected:
    struct Shot {
        std::string title;
        std::vector<std::string> items;   // UTF-8, 1-based in the menu
        int choice = 0;                    // the item current when it opened
    };
    // Reads the shared menu state, so it has to run while the browser's menu is open. Menu items
    // count from 1, the vector from 0.
    Step shot(Shot* into) {
        return [into] {
            into->title = u8(menu_shown_title());
            into->items.clear();
            for (int i = 1; i <= menu.menu_count; ++i) into->items.push_back(u8(menu.menu_items[i].view()));
            into->choice = menu_choice();
        };
    }
    // Keys that move from the current item to item n and choose it.
    static Step choose(int from, int n) {
        // choose(1, 4) sends three DOWN keys and CR. When n is not above from, CR alone is sent
        // and the current item is chosen.
        std::vector<uint16_t> k;
        for (int i = from; i < n; ++i) k.push_back(kbd::KEY_DOWN);
        k.push_back(CR);
        return keys(k);
    }
    // Returns the menu's 1-based number, or 0 when the item is not listed.
    static int index_of(const Shot& s, const std::string& item) {
        for (size_t i = 0; i < s.items.size(); ++i)
            if (s.items[i] == item) return (int)i + 1;
        return 0;
    }
};

TEST_F(BrowserTest, ListsTheProgramDirectoryFirst) {
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", "x");
    sim::write_file("C:\\HARUMO\\HARUMO.EXE", "x");
    sim::write_file("C:\\HARUMO\\TOOL.COM", "x");
    sim::write_file("C:\\HARUMO\\README", "x");
    sim::write_file("C:\\HARUMO\\.hidden", "x");
    make_dir("HARUMO/SUB");
    Shot s;
    script({shot(&s)});
    dos::set_drive('C');
    drives::set_current('C', "\\");
    AskResult r = file_browser(24, 70);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(s.title, "C:\\HARUMO\\");
    // Names are padded to 8 columns and followed by a blank and the extension, 12 columns in all.
    // The EXE and COM files and the name that starts with a dot are left out.
    const std::vector<std::string> want = {"ドライブ切り換え", ".           ", "..          ",
                                           "CHAT3    KEY", "README      ", "SUB         "};
    EXPECT_EQ(s.items, want);
    EXPECT_EQ(s.choice, 1);
    EXPECT_EQ(dos::current_dir('C'), "\\HARUMO") << "the listed directory stays current";
}

TEST_F(BrowserTest, AtMostSeventyNineEntries) {
    for (int i = 0; i < 100; ++i) {
        const char* ext = i % 10 == 3 ? "EXE" : i % 10 == 7 ? "COM" : "TXT";
        sim::write_file("C:\\BIG\\" + numbered("F", i) + "." + ext, "x");
    }
    std::vector<std::string> want = {"ドライブ切り換え", ".           ", "..          "};
    // Of the 100 files 80 are TXT, but "." and ".." take two of the 79 places, so 77 files are
    // listed and the last is number 95. Skipped programs must not use up places.
    for (int i = 0; i < 100 && want.size() < 80; ++i)
        if (i % 10 != 3 && i % 10 != 7) want.push_back(numbered("F", i) + "      TXT");
    // Makes the browser open in browse_dir; with the flag unset it starts in the program
    // directory.
    file_select.browse_started = true;
    file_select.browse_dir.set("C:\\BIG\\");
    Shot s;
    script({shot(&s)});
    file_browser(24, 70);
    EXPECT_EQ(s.items, want);
    EXPECT_EQ(s.title, "C:\\BIG\\　1/4") << "with the page marker";
}

TEST_F(BrowserTest, AFileGivesItsFullPath) {
    sim::write_file("C:\\HARUMO\\NOTE.TXT", "x");
    sim::write_file("C:\\HARUMO\\SUB\\A.TXT", "x");
    struct Case {
        const char* dir;      // browse_dir at the start
        const char* result;
    };
    // A missing drive is filled in and small letters become capitals, so different spellings of
    // the directory give the same full path.
    const Case cases[] = {
        {"C:\\HARUMO\\", "C:\\HARUMO\\NOTE.TXT"},
        {"\\HARUMO\\", "C:\\HARUMO\\NOTE.TXT"},
        {"c:\\harumo\\", "C:\\HARUMO\\NOTE.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        file_select.browse_started = true;
        file_select.browse_dir.set(c.dir);
        file_select.browse_last = 1;
        Shot s;
        // The lookup is wrapped in a lambda so that it runs after shot() has filled s. Called
        // while the script is being built, index_of() would search an empty list and return 0.
        script({shot(&s), [&] { choose(1, index_of(s, "NOTE     TXT"))(); }});
        AskResult r = file_browser(24, 70);
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.text, c.result);
        EXPECT_EQ(file_select.browse_last, index_of(s, "NOTE     TXT"));
    }
}

TEST_F(BrowserTest, DirectoriesAreEnteredAndDotDotGoesUp) {
    sim::write_file("C:\\HARUMO\\SUB\\A.TXT", "x");
    sim::write_file("C:\\HARUMO\\SUB\\B.TXT", "x");
    Shot top, sub, back;
    script({shot(&top), [&] { choose(1, index_of(top, "SUB         "))(); }, shot(&sub),
            [&] { choose(1, index_of(sub, "..          "))(); }, shot(&back)});
    AskResult r = file_browser(24, 70);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(sub.title, "C:\\HARUMO\\SUB\\");
    EXPECT_EQ(sub.choice, 1);
    // The drive change, ".", ".." and the two files.
    EXPECT_EQ(sub.items.size(), 5u);
    EXPECT_EQ(back.title, "C:\\HARUMO\\");
    EXPECT_EQ(back.choice, 1) << "the new list opens on item 1";
    EXPECT_EQ(back.items, top.items);
    // Going up stores the parent's own path, not the old path with ".." added to it.
    EXPECT_EQ(u8(file_select.browse_dir.view()), "C:\\HARUMO\\");
}

TEST_F(BrowserTest, ReopensWhereItWasLeft) {
    sim::write_file("C:\\HARUMO\\SUB\\A.TXT", "x");
    sim::write_file("C:\\HARUMO\\SUB\\B.TXT", "x");
    Shot first, second;
    script({shot(&first), [&] { choose(1, index_of(first, "SUB         "))(); },
            [&] { choose(1, 5)(); }});
    EXPECT_EQ(file_browser(24, 70).text, "C:\\HARUMO\\SUB\\B.TXT");
    script({shot(&second)});
    file_browser(24, 70);
    EXPECT_EQ(second.title, "C:\\HARUMO\\SUB\\");
    // Reopening the same directory goes back to the remembered item 5, B.TXT, whereas entering
    // another directory starts on item 1.
    EXPECT_EQ(second.choice, 5);
}

TEST_F(BrowserTest, LongDirectoriesShowTheirEndInTheTitle) {
    const std::string host = drive_a();
    struct Case {
        const char* dir;
        const char* title;
    };
    // After the drive, 14 bytes fit. A longer path shows two dots and its last 12 bytes:
    // "AT\LOGS\OLD\" is 12. In the third case those 12 begin with the second half of 本, so that
    // byte goes and 11 remain.
    const Case cases[] = {
        {"\\CHAT\\LOGS\\OLD\\", "A:･･AT\\LOGS\\OLD\\"},        // 15 bytes
        {"\\CHAT\\LOGS\\OL\\", "A:\\CHAT\\LOGS\\OL\\"},        // 14 bytes
        {"\\日本語漢\\ABCDE\\", "A:･･語漢\\ABCDE\\"},          // a cut inside 本 drops it
        {"\\", "A:\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        std::string rel = c.dir;
        // The separators are changed in the UTF-8 text, where a backslash byte is always a real
        // backslash. In the converted text it could be half of a character.
        for (char& ch : rel)
            if (ch == '\\') ch = '/';
        std::filesystem::create_directories(host + rel);
        file_select.browse_started = true;
        file_select.browse_dir.set(sj(std::string("A:") + c.dir));
        Shot s;
        script({shot(&s)});
        file_browser(24, 70);
        EXPECT_EQ(s.title, c.title);
    }
}

TEST_F(BrowserTest, DriveChangeThroughTheFirstItem) {
    struct Case {
        const char* typed;
        const char* title;
        const char* pick;
        const char* result;
    };
    const Case cases[] = {
        {"a", "A:\\", "ROOT     TXT", "A:\\ROOT.TXT"},
        {"A:\\DOCS", "A:\\DOCS\\", "MEMO     TXT", "A:\\DOCS\\MEMO.TXT"},
        // a relative path is taken in the listed directory, and the file's
        // path names the directory that was listed
        {"sub", "C:\\HARUMO\\SUB\\", "X        TXT", "C:\\HARUMO\\SUB\\X.TXT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Each case changes the current drive and browse_dir, so the fixture is rebuilt, and the
        // drive and files are set up again after it.
        reset_everything();
        prepare();
        const std::string host = drive_a();
        std::filesystem::create_directories(host + "/DOCS");
        std::ofstream(host + "/DOCS/MEMO.TXT") << "x";
        std::ofstream(host + "/ROOT.TXT") << "x";
        sim::write_file("C:\\HARUMO\\SUB\\X.TXT", "x");
        Shot s;
        std::string prompt_title;
        // CR on the opening list takes item 1, the drive change, which opens the path prompt; the
        // typed path then leads to the new list.
        script({keys({CR}), look_row(21, &prompt_title), typed(c.typed), shot(&s),
                [&] { choose(1, index_of(s, c.pick))(); }});
        AskResult r = file_browser(24, 70);
        EXPECT_NE(prompt_title.find("パス名（ドライブ指定可）"), std::string::npos) << prompt_title;
        EXPECT_EQ(s.title, c.title);
        EXPECT_EQ(s.choice, 1);
        EXPECT_TRUE(r.accepted);
        EXPECT_EQ(r.text, c.result);
        EXPECT_EQ(dos::current_drive(), c.result[0]) << "the drive stays changed";
    }
}

TEST_F(BrowserTest, ADirectoryThatCannotBeReadAsksForAnother) {
    drive_a(false);   // no disk in A
    sim::write_file("C:\\HARUMO\\NOTE.TXT", "x");
    file_select.browse_started = true;
    file_select.browse_dir.set("A:\\");
    Shot s;
    std::string prompt_title;
    // No key is needed to reach the prompt: the browser opens it by itself when the directory
    // cannot be read, before showing a menu.
    script({look_row(21, &prompt_title), typed("c:\\harumo"), shot(&s)});
    const int bells = sim::bells();
    AskResult r = file_browser(24, 70);
    EXPECT_FALSE(r.accepted);
    EXPECT_EQ(sim::bells(), bells + 1);
    EXPECT_NE(prompt_title.find("パス名（ドライブ指定可）"), std::string::npos) << prompt_title;
    EXPECT_EQ(s.title, "C:\\HARUMO\\");
}

TEST_F(BrowserTest, CancellingThePromptForAnUnreadableDirectoryLeaves) {
    drive_a(false);
    file_select.browse_started = true;
    file_select.browse_dir.set("A:\\");
    script({keys({ESC})});
    const int bells = sim::bells();
    AskResult r = file_browser(24, 70);
    EXPECT_FALSE(r.accepted);
    // Cancelling has to leave the browser at once. Trying the same unreadable directory again
    // would ring a second time.
    EXPECT_EQ(sim::bells(), bells + 1) << "one message, not one per round";
}

}  // namespace
