// The conversation over the line: what the host sends, shown on row 21 in
// its colour; what the user types, reaching the host; the user's own remark
// coming back.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

// The colour every written cell of the row has; -2 when they differ.
int row_colour(const ScreenGrid& g, int row) {
    int colour = -3;
    for (int c = 1; c <= g.cols(); ++c) {
        const Cell& cell = g.at(row, c);
        if (cell.text == " " || cell.continuation()) continue;
        int fg = cell.fg == kWhite ? kDefault : cell.fg;
        if (cell.reverse) fg += 100;
        if (colour == -3) colour = fg;
        else if (colour != fg) return -2;
    }
    return colour;
}

struct HostLine {
    const char* name;
    const char* command;  // for the simulator
    const char* shown;    // row 21 afterwards
    int colour;
};

const HostLine kHostLines[] = {
    {"plain host text", "send 本日のお知らせ：混雑しています", "本日のお知らせ：混雑しています", kDefault},
    {"remark of a member", "say 花子 こんばんは", "[ch1:12:花子]こんばんは", kDefault},
    {"colour sequences dropped", "raw 1b 5b 33 31 6d 41 42 1b 5b 30 6d 43 0d 0a", "ABC", kDefault},
};

using Conference = ProgramTest;

TEST_F(Conference, HostLinesAppearOnRow21InTheirColourAndScrollUp) {
    ASSERT_TRUE(launch());
    ASSERT_TRUE(wait_started());
    const HostLine* previous = nullptr;
    for (const HostLine& l : kHostLines) {
        SCOPED_TRACE(l.name);
        host().command(l.command);
        ASSERT_TRUE(wait_screen([&](const ScreenGrid& g) { return g.row_text(21) == l.shown; },
                                std::string("\"") + l.shown + "\" on row 21"));
        ScreenGrid g = screen();
        EXPECT_EQ(row_colour(g, 21), l.colour);
        if (previous) {
            EXPECT_EQ(g.row_text(20), previous->shown) << "the line before did not move up";
        }
        previous = &l;
    }
}

TEST_F(Conference, TypedLineGoesOutAsShiftJisEndedByCarriageReturn) {
    Launch how;
    how.line = LineKind::raw;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    pane().type("こんにちは、ハルモ");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "こんにちは、ハルモ"; },
                            "the typed text in the input line"));
    pane().send_keys("Enter");
    // A second line shows that nothing but CR followed the first.
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line().empty(); }, "an empty input line"));
    pane().type("ok");
    pane().send_keys("Enter");
    const std::string expected = "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd\x81\x41\x83\x6e\x83\x8b\x83\x82\r"
                                 "ok\r";
    wait_until([&] { return raw_line().received().size() >= expected.size(); });
    EXPECT_EQ(hex(raw_line().received()), hex(expected));
}

// Characters Shift-JIS has no form of (an emoji, 丂) typed among others:
// one notice says so, and nothing of them goes to the host.
TEST_F(Conference, TypedCharactersWithoutAShiftJisFormAreToldOfAndNotSent) {
    Launch how;
    how.line = LineKind::raw;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    pane().type("a\U0001F600\u4E02b");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "ab"; }, "the text typed around them"));
    pane().send_keys("Enter");
    wait_until([&] { return raw_line().received().size() >= 3; });
    EXPECT_EQ(hex(raw_line().received()), hex("ab\r"));
    const std::string out = pane_output();
    size_t notices = 0;
    for (size_t at = out.find("Shift-JIS"); at != std::string::npos; at = out.find("Shift-JIS", at + 1)) ++notices;
    EXPECT_EQ(notices, 1u) << "the notice, once";
}

struct EchoCase {
    const char* name;
    uint16_t echo_mode;  // 0: the host echoes (/ECHO_ON), 1: it does not
    bool host_echoes;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }


class OwnRemark : public ProgramTest, public ::testing::WithParamInterface<EchoCase> {};

// The remark comes back as a conference line under the user's handle and is
// shown once; with /ECHO_ON the host's plain echo before it is taken off the
// line.
TEST_P(OwnRemark, ComesBackAsConferenceLineShownOnce) {
    Launch how;
    how.env->set_word(env_offset::kEchoMode, GetParam().echo_mode);
    how.host.echo = GetParam().host_echoes;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());

    pane().type("こんにちは");
    ASSERT_TRUE(wait_screen([this](const ScreenGrid&) { return input_line() == "こんにちは"; },
                            "the typed text in the input line"));
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_host_received("こんにちは"));
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:あなた]こんにちは"));
    // Whatever the host sent before this line has been shown by then.
    host().command("send ---");
    ASSERT_TRUE(wait_text(21, 1, "---"));
    ScreenGrid g = screen();
    EXPECT_EQ(g.row_text(20), "[ch1:12:あなた]こんにちは");
    EXPECT_EQ(g.rows_containing("こんにちは"), 1);
    EXPECT_TRUE(input_line().empty());
}

const EchoCase kEchoCases[] = {
    {"echo_off", 1, false},
    {"echo_on", 0, true},
};

INSTANTIATE_TEST_SUITE_P(Echo, OwnRemark, ::testing::ValuesIn(kEchoCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A remark that names the user is yellow, whether the name comes from
// HANDLE.TXT or was learned from the user's own remark coming back.
TEST_F(Conference, RemarkNamingTheUserIsYellow) {
    Launch how;
    how.handle_txt = "\x83\x6e\x83\x8b\x83\x82\r\n";  // "ハルモ"
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());

    host().command("say Taro ハルモさん、こんばんは");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]ハルモさん、こんばんは"));
    EXPECT_EQ(row_colour(screen(), 21), kYellow) << "a name from HANDLE.TXT";

    host().command("say Taro あなたさん、こんばんは");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]あなたさん、こんばんは"));
    EXPECT_EQ(row_colour(screen(), 21), kDefault) << "the user's handle is not known yet";

    pane().type("やあ");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:あなた]やあ"));
    EXPECT_EQ(row_colour(screen(), 21), kDefault) << "the user's own remark";
    host().command("say Taro あなたさん、ようこそ");
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:Taro]あなたさん、ようこそ"));
    EXPECT_EQ(row_colour(screen(), 21), kYellow) << "the handle learned from the user's remark";
}

TEST_F(Conference, SharedLineGivenAsDescriptor) {
    Launch how;
    how.line = LineKind::shared;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    host().command("send ようこそ");
    ASSERT_TRUE(wait_text(21, 1, "ようこそ"));
    pane().type("hello");
    pane().send_keys("Enter");
    ASSERT_TRUE(wait_host_received("hello"));
    ASSERT_TRUE(wait_text(21, 1, "[ch1:12:あなた]hello"));
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
}

}  // namespace
}  // namespace e2e
