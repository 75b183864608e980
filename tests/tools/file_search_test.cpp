/*
 * Opens small text files in the file view, puts a search text into the input line and calls
 * search_view. The result is read from the screen: a hit becomes the first shown line, and a
 * search without a hit leaves the page alone.
 */
#include <string>

#include "app/environment.h"
#include "screen/backscroll.h"
#include "screen/editor.h"
#include "screen/layout.h"
#include "support/sim_fixture.h"
#include "tools/file_view.h"
#include "tools/search.h"

namespace {

constexpr const char* VIEW_PATH = "C:\\DOCS\\FIND.TXT";

// A file view over lines given in UTF-8 (CR LF ends).
class FileSearchTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        environment_record.backlog_lines = 50;
        store_init();
    }
    void open_lines(std::initializer_list<std::string> lines) {
        std::string bytes;
        for (const std::string& l : lines) bytes += sj(l) + "\r\n";
        sim::write_file(VIEW_PATH, bytes);
        ASSERT_TRUE(open_view(sj(VIEW_PATH)));
    }
    void search_for(const std::string& utf8) {
        editor.current.line_left.set(sj(utf8));
        search_view();
    }
};

TEST_F(FileSearchTest, FindsTheNextOccurrenceBelowTheFirstShownLine) {
    open_lines({"apple", "pear", "apple pie", "plum", "an apple", "fig"});
    search_for("apple");
    EXPECT_EQ(trimmed_row(1), "apple pie") << "the shown first line is not searched";
    EXPECT_EQ(trimmed_row(2), "plum");
    search_for("apple");
    EXPECT_EQ(trimmed_row(1), "an apple") << "a repeated search goes on";
    const std::string found = sim::dump();
    search_for("apple");
    EXPECT_EQ(sim::dump(), found) << "no more: nothing changes";
    EXPECT_EQ(sim::bells(), 0) << "and no message";
    view_line_forward();
    EXPECT_EQ(trimmed_row(1), "fig") << "the position went back to the page";
    EXPECT_EQ(current_line(), sj("apple")) << "the input line stays";
}

TEST_F(FileSearchTest, MatchesStartOnCharacterBoundariesAnywhereInTheLine) {
    // 本 is 96h 7Bh: its second byte is "{".
    open_lines({"top", "日本", "x", std::string(100, 'a') + "needle", "a{b"});
    search_for("{");
    EXPECT_EQ(trimmed_row(1), "a{b") << "not inside 本";
    // A search only goes forward from the line below the top. The view now stands on the last
    // line, "a{b", and "needle" is in the line before it.
    view_to_start();
    search_for("needle");
    EXPECT_EQ(trimmed_row(1), std::string(79, 'a')) << "beyond the shown columns too";
}

TEST_F(FileSearchTest, SearchTextIsTheTrimmedInputLineOfAtMostEightyBytes) {
    struct Case {
        const char* name;
        std::string input;
        std::string top;   // first shown line afterwards
    };
    // The file's last line has 81 letters, so both texts occur in it and only the length limit
    // tells the two cases apart. The hit shows 79 of them, the width of a shown line.
    const std::string a80(80, 'a'), a81(81, 'a');
    const Case cases[] = {
        {"commas and blanks around are not searched", " ,、　target，", "target"},
        {"only delimiters: no search", " , 　", "top"},
        {"80 bytes", a80, a81.substr(0, 79)},
        {"81 bytes: no search", a81, "top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_everything();
        SetUp();
        open_lines({"top", "x", "target", "y", a81});
        search_for(c.input);
        EXPECT_EQ(trimmed_row(1), c.top) << SCREEN_DUMP();
    }
}

TEST_F(FileSearchTest, EscapeEndsALongSearchWithThePageUnchanged) {
    std::string bytes;
    for (int i = 1; i <= 5000; ++i) bytes += numbered("row", i) + "\r\n";
    bytes += "goal\r\n";
    sim::write_file(VIEW_PATH, bytes);
    ASSERT_TRUE(open_view(sj(VIEW_PATH)));
    const std::string before = sim::dump();
    // The key is already waiting when the search starts. The search has to look for it while it
    // reads, and it also has to consume it, or the ESC would reach the editor later.
    sim::push_key(27);
    search_for("goal");
    EXPECT_EQ(sim::dump(), before);
    EXPECT_EQ(sim::keys_left(), 0);
    search_for("goal");
    EXPECT_EQ(trimmed_row(1), "goal") << "without ESC the same search gets there";
}

TEST_F(FileSearchTest, EmptyPageSearchesNothing) {
    sim::write_file(VIEW_PATH, "");
    ASSERT_TRUE(open_view(sj(VIEW_PATH)));
    // Taken with the empty file already open, so anything search_view writes and does not remove
    // shows up as a difference.
    const std::string before = sim::dump();
    search_for("x");
    EXPECT_EQ(sim::dump(), before) << "and the notice is gone again";
}

}  // namespace
