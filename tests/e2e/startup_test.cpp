// The start and the end of a run: the start-up screen, the record written
// at the end, and a start that cannot find its key file.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

// Every cell of columns [col, col + width) of row has the colour and the
// reverse attribute.
::testing::AssertionResult cells_are(const ScreenGrid& g, int row, int col, int width, int fg, bool reverse) {
    for (int c = col; c < col + width; ++c) {
        const Cell& cell = g.at(row, c);
        bool colour_ok = fg == kDefault ? cell.fg == kDefault || cell.fg == kWhite : cell.fg == fg;
        if (!colour_ok || cell.reverse != reverse)
            return ::testing::AssertionFailure() << "row " << row << ", column " << c << " (\"" << cell.text
                                                 << "\") has colour " << cell.fg << (cell.reverse ? " reversed" : "");
    }
    return ::testing::AssertionSuccess();
}

struct Label {
    int col;
    const char* text;  // six columns, centred
    int fg;
};

// The sample key file's labels for F1 to F10; the single stream is the
// layout in use, so its label is on.
const Label kLabels[] = {
    {9, "ヘルプ", kDefault}, {16, " 単一 ", kGreen}, {23, "２分割", kDefault}, {30, "３分割", kDefault},
    {37, "５分割", kDefault}, {45, "７分割", kDefault}, {52, "定型文", kDefault}, {59, " 履歴 ", kDefault},
    {66, " 設定 ", kDefault}, {73, " 終了 ", kDefault},
};

using StartUp = ProgramTest;

TEST_F(StartUp, FirstRunShowsTitleNoticeThenPromptLabelsAndBackscroll) {
    Launch first_run;
    first_run.env.reset();
    ASSERT_TRUE(launch(first_run));

    // Without CHAT.ENV the record is initialised, which a box over rows
    // 21 to 23 says for a second, on top of the title screen.
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.row_text(22).find("環境を初期化しました") != std::string::npos; },
                            "the notice \"環境を初期化しました\""));
    ASSERT_TRUE(wait_started());
    ScreenGrid g = screen();

    // The title screen stays until the conversation writes over it.
    const std::string title = "　おしゃべりしましょ　ハルモ９１(丙)改  ";
    EXPECT_EQ(g.text_at(6, 20, title), title);
    EXPECT_TRUE(cells_are(g, 6, 20, 40, kCyan, true));
    EXPECT_FALSE(g.slice(7, 21, 38).find_first_not_of(' ') == std::string::npos) << "no credit line";
    for (int c = 21; c < 21 + 38; ++c) {
        if (g.at(7, c).text != " " && !g.at(7, c).continuation()) {
            EXPECT_EQ(g.at(7, c).fg, kGreen) << "credit line, column " << c;
        }
    }

    // Its frame: inside rows 5 to 8, columns 19 to 60.
    EXPECT_EQ(g.at(4, 18).text, "┌");
    EXPECT_EQ(g.at(4, 61).text, "┐");
    EXPECT_EQ(g.at(9, 18).text, "└");
    EXPECT_EQ(g.at(9, 61).text, "┘");
    for (int c = 19; c <= 60; ++c) {
        EXPECT_EQ(g.at(4, c).text, "─") << "top, column " << c;
        EXPECT_EQ(g.at(9, c).text, "─") << "bottom, column " << c;
    }
    for (int r = 5; r <= 8; ++r) {
        EXPECT_EQ(g.at(r, 18).text, "│") << "left, row " << r;
        EXPECT_EQ(g.at(r, 61).text, "│") << "right, row " << r;
    }

    EXPECT_EQ(g.text_at(21, 1, "backscroll = 200 "), "backscroll = 200 ");
    EXPECT_EQ(g.text_at(21, 21, "回線 /"), "回線 /") << "the line in use, named by HARUMO_PORT0";
    EXPECT_TRUE(cells_are(g, 21, 1, 16, kDefault, false));
    EXPECT_EQ(g.text_at(22, 1, "入力＞"), "入力＞");
    EXPECT_TRUE(cells_are(g, 22, 1, 6, kDefault, false));
    EXPECT_EQ(g.row_text(22), "入力＞");

    EXPECT_EQ(g.slice(24, 1, 8), " SHIFT  ");
    EXPECT_TRUE(cells_are(g, 24, 2, 5, kDefault, true));
    for (const Label& l : kLabels) {
        SCOPED_TRACE(std::string("label at column ") + std::to_string(l.col));
        EXPECT_EQ(g.slice(24, l.col, 6), l.text);
        EXPECT_TRUE(cells_are(g, 24, l.col, 6, l.fg, true));
    }
    EXPECT_EQ(g.row_text(25), "");
}

TEST_F(StartUp, ExitThroughConfirmationEndsAndWritesTheDefaultRecord) {
    Launch first_run;
    first_run.env.reset();
    ASSERT_TRUE(launch(first_run));
    ASSERT_TRUE(wait_started());

    // "終了しない" keeps the program and the text in the input line.
    pane().type("未送信");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "未送信"; }, "the typed text"));
    pane().send_keys("F10");
    ASSERT_TRUE(wait_screen(
        [](const ScreenGrid& g) {
            return g.find_row("確　認") > 0 && g.find_row("終了しない") > 0 && g.find_row("終了 する") > 0;
        },
        "the menu \"確　認\" with \"終了しない\" and \"終了 する\""));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_screen([](const ScreenGrid& g) { return g.find_row("確　認") == 0; }, "the menu closed"));
    EXPECT_EQ(input_line(), "未送信");

    // "終了 する" ends the run without sending the text.
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(host().received().empty()) << "the program sent " << host().received().front();

    auto file = EnvRecord::read_file(drive().path("CHAT.ENV"));
    ASSERT_TRUE(file) << "no CHAT.ENV after the run";
    ASSERT_EQ(file->size(), EnvRecord::kSize);
    EnvRecord rec = EnvRecord::from_bytes(*file);
    for (const EnvWord& w : default_words()) EXPECT_EQ(rec.word(w.offset), w.value) << w.name << " at " << w.offset;
    for (const EnvText& t : default_texts(kProgramDir))
        EXPECT_EQ(hex(rec.text(t.offset, t.capacity)), hex(t.value)) << t.name << " at " << t.offset;
    for (auto [first, last] : reserved_ranges())
        for (size_t i = first; i < last; ++i) EXPECT_EQ(rec.bytes()[i], '\0') << "reserved byte " << i;
}

TEST_F(StartUp, MissingKeyFileEndsWithMessageBellAndCodeOne) {
    Launch no_keys;
    no_keys.key_file = "";
    ASSERT_TRUE(launch(no_keys));
    ASSERT_TRUE(wait_ended());
    EXPECT_EQ(exit_status(), 1);

    const std::string message = "キー定義ファイルが有りません。";
    ScreenGrid g = screen();
    EXPECT_FALSE(pane().alternate_screen()) << "the program left the pane on the alternate screen";
    EXPECT_GT(g.find_row(message), 0) << "the message is not on the restored screen";
    EXPECT_GT(g.find_row(kBeforeMarker), 0) << "what the pane showed before the program is gone";
    EXPECT_TRUE(terminal_settings_restored());

    std::string written = pane_output();
    size_t at = written.rfind(message);
    ASSERT_NE(at, std::string::npos) << "the message was not written";
    EXPECT_NE(written.find('\a', at + message.size()), std::string::npos) << "no bell after the message";

    // The record that was read is written back as it was.
    auto file = EnvRecord::read_file(drive().path("CHAT.ENV"));
    ASSERT_TRUE(file);
    EXPECT_EQ(hex(*file), hex(EnvRecord::defaults(kProgramDir).bytes()));
}

}  // namespace
}  // namespace e2e
