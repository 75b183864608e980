// The function keys of the sample key file, pressed in the running program:
// help, the layouts, canned and registered messages, the settings dialog
// and the file browser.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

using SampleKeys = ProgramTest;

// Rows of the conversation area that begin with a reversed cell: the
// headers of the windows.
int window_headers(const ScreenGrid& g) {
    // Each reversed cell in column 1 adds one, so the layout with two windows gives 2 and the one
    // without windows gives 0. Rows below 21 are left out.
    int n = 0;
    for (int r = 1; r <= 21; ++r) n += g.at(r, 1).reverse;
    return n;
}

TEST_F(SampleKeys, F1ShowsTheHelpFileAndEscapeClosesIt) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    pane().send_keys("F1");
    // find_row() gives 0 when no row has the text and a row number from 1 otherwise, so != 0 means
    // shown and == 0 means gone.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("ハルモ  ヘルプ") != 0; }, "the help text"));
    EXPECT_NE(screen().find_row("画面のつくり"), 0);
    pane().send_keys("Escape");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("ハルモ  ヘルプ") == 0; }, "the help closed"));
}

TEST_F(SampleKeys, F2ToF6ChooseTheLayouts) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    // Somebody has to speak first: the loop below expects a window with the speaker's name in
    // every layout that has windows.
    host().command("say 花子 こんばんは");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("こんばんは") != 0; }, "the remark"));
    struct Case {
        const char* key;
        int windows;
    };
    // Each count differs from the one before it (0 at the start, then 2, 3, 5, 7, 0), so the wait
    // cannot be met by the layout that the previous key left. F2 comes last because its 0 would
    // already hold at the start.
    for (Case c : {Case{"F3", 2}, Case{"F4", 3}, Case{"F5", 5}, Case{"F6", 7}, Case{"F2", 0}}) {
        SCOPED_TRACE(c.key);
        pane().send_keys(c.key);
        ASSERT_TRUE(wait_screen([&](const ScreenGrid& g) { return window_headers(g) == c.windows; },
                                std::to_string(c.windows) + " window headers"));
        // Taken after the wait, so that both checks below look at one and the same finished
        // screen.
        const ScreenGrid g = screen();
        if (c.windows == 0) {
            EXPECT_EQ(g.find_row("その他大勢"), 0);
        } else {
            EXPECT_NE(g.find_row("その他大勢"), 0) << "the last window is everybody else's";
            EXPECT_NE(g.find_row(" 花子"), 0) << "the speaker got a window";
        }
    }
}

TEST_F(SampleKeys, F7SendsACannedMessageFromTheSelectionFile) {
    // The selection file is read at the start.
    ASSERT_TRUE(drive().write("CHAT.SEL", "\x82\xe2\x82\xa0%\r\nsecond\r\n"));  // "やあ%"
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    pane().send_keys("F7");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("メッセージ選択") != 0; }, "the menu"));
    EXPECT_NE(screen().find_row("second"), 0);
    // No arrow key is pressed, so Enter takes the entry that the menu opens on, expected to be the
    // first line of the file.
    pane().send_keys("Enter");
    // "%" finishes the line: it goes to the host at once.
    EXPECT_TRUE(wait_host_received("やあ"));
}

TEST_F(SampleKeys, F8InsertsTheRegisteredMessage) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    pane().type("登録する言葉");
    // The text must have arrived in the input line before S-F8 registers what is there.
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "登録する言葉"; }, "the text"));
    pane().send_keys("S-F8");  // register the input line
    pane().send_keys("Escape");
    // With the line seen empty, the text found at the end can only have come back through F8 and
    // the menu, not from the typing above.
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line().empty(); }, "an empty input line"));
    pane().send_keys("F8");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("メッセージ選択") != 0; }, "the menu"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "登録する言葉"; },
                            "the message back in the input line"));
}

TEST_F(SampleKeys, F9OpensTheSettingsDialogAndEscapeLeavesIt) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    pane().send_keys("F9");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("環境変更") != 0; }, "the settings menu"));
    const ScreenGrid g = screen();
    EXPECT_NE(g.find_row("記録パス"), 0);
    EXPECT_NE(g.find_row("受信ベル"), 0);
    pane().send_keys("Escape");
    // Waiting for the menu to go keeps the letters typed next from reaching the dialog.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& s) { return s.find_row("環境変更") == 0; }, "the menu closed"));
    // Typing goes to the input line again.
    pane().type("ok");
    EXPECT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "ok"; }, "typed text"));
}

TEST_F(SampleKeys, ShiftF1BrowsesToAFileAndShowsIt) {
    // Written before the launch, so the file is there when the browser lists the directory.
    ASSERT_TRUE(drive().write("NOTE.TXT", "first line of the note\r\nsecond line\r\n"));
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    pane().send_keys("S-F1");
    // Both rows must be on the screen before they are subtracted, as a missing one would count as
    // row 0. The frame character and the space around NOTE tie the match to an entry of the list.
    ASSERT_TRUE(wait_screen(
        [](const ScreenGrid& g) { return g.find_row("ドライブ切り換え") != 0 && g.find_row("│NOTE ") != 0; },
        "the browser listing the program's directory"));
    const ScreenGrid g = screen();
    // The cursor is taken to start on the drive entry, with one row to each entry. With that entry
    // on row 4 and NOTE on row 7, three presses of Down reach the file.
    const int steps = g.find_row("│NOTE ") - g.find_row("ドライブ切り換え");
    ASSERT_GT(steps, 0);
    for (int i = 0; i < steps; ++i) pane().send_keys("Down");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& s) { return s.find_row("first line of the note") != 0; },
                            "the file in the view"));
    // The second line shows that the view holds more than the start of the file.
    EXPECT_NE(screen().find_row("second line"), 0);
}

}  // namespace
}  // namespace e2e
