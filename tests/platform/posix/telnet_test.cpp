// The telnet byte state machine over tables of what a host sends, in the
// pieces the reads bring: the text the program gets and what it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/posix/telnet.h"

namespace {

using namespace px::telnet_code;

std::string b(std::initializer_list<int> bytes) {
    std::string s;
    for (int x : bytes) s += (char)x;
    return s;
}

struct Case {
    const char* what;
    std::vector<std::string> reads;  // received, one read each
    std::string data;                // the text the program gets
    std::string reply;               // what it sends back
    bool host_echo = false;          // the program takes the host's echo
};

class TelnetReceive : public ::testing::TestWithParam<Case> {};

TEST_P(TelnetReceive, TextAndReplies) {
    const Case& c = GetParam();
    px::TelnetState t;
    px::telnet_reset(t, c.host_echo);
    std::string data, reply;
    for (const std::string& r : c.reads) px::telnet_receive(t, r, data, reply);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(reply, c.reply);
}

const std::string sjis = "\x82\xa0\x82\xa2";  // あい

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetReceive,
    ::testing::Values(
        Case{"plain text passes", {"[ch1:12:Taro]" + sjis + "\r\n"}, "[ch1:12:Taro]" + sjis + "\r\n", ""},
        Case{"IAC IAC is one FFh", {"a" + b({IAC, IAC}) + "b"}, "a\xff" "b", ""},
        Case{"IAC IAC split between reads", {"a" + b({IAC}), b({IAC}) + "b"}, "a\xff" "b", ""},
        Case{"a subnegotiation is passed over, across reads",
             {"ab" + b({IAC, SB, 24, 1}), b({IAC, IAC, 7}), b({IAC}), b({SE}) + "cd"}, "abcd", ""},
        Case{"a subnegotiation without SE ends at the next command",
             {"x" + b({IAC, SB, 24, IAC, 241, 'y'})}, "xy", ""},
        Case{"CR NUL is CR, CR LF stays", {"a\r" + b({0}) + "b\r\n"}, "a\rb\r\n", ""},
        Case{"CR NUL split between reads", {"a\r", b({0}) + "b"}, "a\rb", ""},
        Case{"commands carry no text", {"a" + b({IAC, 241, IAC, 249}) + "b"}, "ab", ""},
        Case{"an option request mid-line leaves the line whole",
             {"[ch1:12:Taro]" + sjis.substr(0, 2) + b({IAC, DO, 24}) + sjis.substr(2) + "\r\n"},
             "[ch1:12:Taro]" + sjis + "\r\n", b({IAC, WONT, 24})},
        Case{"binary and no go-ahead are agreed to",
             {b({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA})}, "",
             b({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_SGA, IAC, WILL, OPT_SGA})},
        Case{"each request is answered once",
             {b({IAC, WILL, OPT_BINARY, IAC, WILL, OPT_BINARY}), b({IAC, DO, 31, IAC, DO, 31, IAC, WILL, 24, IAC, WILL, 24})},
             "", b({IAC, DO, OPT_BINARY, IAC, WONT, 31, IAC, DONT, 24})},
        Case{"the host's echo refused without the echo setting", {b({IAC, WILL, OPT_ECHO})}, "",
             b({IAC, DONT, OPT_ECHO})},
        Case{"the host's echo taken with it", {b({IAC, WILL, OPT_ECHO})}, "", b({IAC, DO, OPT_ECHO}), true},
        Case{"the program never echoes", {b({IAC, DO, OPT_ECHO})}, "", b({IAC, WONT, OPT_ECHO})},
        Case{"a switch-off is acknowledged once, a second is not",
             {b({IAC, WILL, OPT_SGA, IAC, WONT, OPT_SGA, IAC, WONT, OPT_SGA})}, "",
             b({IAC, DO, OPT_SGA, IAC, DONT, OPT_SGA})},
        Case{"a switch-off of what is off gets no reply", {b({IAC, WONT, 24, IAC, DONT, 24})}, "", ""}),
    [](const ::testing::TestParamInfo<Case>& i) {
        std::string n;
        for (const char* p = i.param.what; *p; ++p) n += isalnum((unsigned char)*p) ? *p : '_';
        return n;
    });

// The answers to the program's own requests end the negotiation: nothing
// is sent back, whatever the host answers.
TEST(Telnet, AnswersToOwnRequestsAreNotAnswered) {
    px::TelnetState t;
    px::telnet_reset(t, false);
    EXPECT_EQ(px::telnet_opening(t), b({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA}));
    std::string data, reply;
    // The host agrees to binary, refuses no go-ahead, and asks the same
    // things itself at the same time (its requests cross ours).
    px::telnet_receive(t, b({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DONT, OPT_SGA, IAC, WONT, OPT_SGA}), data, reply);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(t.us[OPT_BINARY].on && t.him[OPT_BINARY].on);
    EXPECT_FALSE(t.us[OPT_SGA].on || t.him[OPT_SGA].on);
    // Binary agreed: FFh doubled, a line ends in CR alone.
    EXPECT_EQ(px::telnet_encode_line(t, "a\xff" "b"), "a\xff\xff" "b\r");
}

TEST(Telnet, OutsideBinaryACarriageReturnIsFollowedByNul) {
    px::TelnetState t;
    px::telnet_reset(t, false);
    EXPECT_EQ(px::telnet_encode_line(t, "a\rb"), std::string("a\r\0b\r\0", 6));
}

TEST(Telnet, AChangedEchoSettingAsksOnceWhenItNoLongerAgrees) {
    px::TelnetState t;
    px::telnet_reset(t, false);
    std::string data, reply;
    px::telnet_receive(t, b({IAC, WILL, OPT_ECHO}), data, reply);
    EXPECT_EQ(reply, b({IAC, DONT, OPT_ECHO}));
    EXPECT_EQ(px::telnet_want_host_echo(t, true), b({IAC, DO, OPT_ECHO}));
    EXPECT_EQ(px::telnet_want_host_echo(t, true), "");
    reply.clear();
    px::telnet_receive(t, b({IAC, WILL, OPT_ECHO}), data, reply);
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(t.him[OPT_ECHO].on);
    EXPECT_EQ(px::telnet_want_host_echo(t, false), b({IAC, DONT, OPT_ECHO}));
}

}  // namespace
