// The telnet byte state machine over tables of what a host sends, in the
// pieces the reads bring: the text the program gets and what it answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/line/posix/telnet.h"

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
        Case{"commands carry no text", {"a" + b({IAC, 241, IAC, 242}) + "b"}, "ab", ""},
        Case{"an option request mid-line leaves the line whole",
             {"[ch1:12:Taro]" + sjis.substr(0, 2) + b({IAC, DO, 39}) + sjis.substr(2) + "\r\n"},
             "[ch1:12:Taro]" + sjis + "\r\n", b({IAC, WONT, 39})},
        Case{"binary and no go-ahead are agreed to",
             {b({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA})}, "",
             b({IAC, DO, OPT_BINARY, IAC, WILL, OPT_BINARY, IAC, DO, OPT_SGA, IAC, WILL, OPT_SGA})},
        Case{"a request for what is agreed gets no answer, a refused one is answered each time",
             {b({IAC, WILL, OPT_BINARY, IAC, WILL, OPT_BINARY}), b({IAC, DO, 39, IAC, DO, 39, IAC, WILL, 24, IAC, WILL, 24})},
             "", b({IAC, DO, OPT_BINARY, IAC, WONT, 39, IAC, WONT, 39, IAC, DONT, 24, IAC, DONT, 24})},
        Case{"the window's size is told once agreed", {b({IAC, DO, OPT_NAWS, IAC, DO, OPT_NAWS})}, "",
             b({IAC, WILL, OPT_NAWS, IAC, SB, OPT_NAWS, 0, 80, 0, 25, IAC, SE})},
        Case{"the terminal type is told when asked for, once agreed",
             {b({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC, SE, IAC, DO, OPT_TTYPE}),
              b({IAC, SB, OPT_TTYPE, TTYPE_SEND, IAC}), b({SE})},
             "", b({IAC, WILL, OPT_TTYPE, IAC, SB, OPT_TTYPE, TTYPE_IS, 'd', 'u', 'm', 'b', IAC, SE})},
        Case{"the host's echo asked again after a refusal is refused again",
             {b({IAC, WILL, OPT_ECHO}), "login: ", b({IAC, WILL, OPT_ECHO})}, "login: ",
             b({IAC, DONT, OPT_ECHO, IAC, DONT, OPT_ECHO})},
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
    EXPECT_TRUE(t.us[OPT_BINARY].on() && t.him[OPT_BINARY].on());
    EXPECT_FALSE(t.us[OPT_SGA].on() || t.him[OPT_SGA].on());
}

// A line as it goes, in each mode and with each line end: FFh doubled, a
// CR inside the text followed by NUL outside binary mode, and the line end
// CR LF or LF as it is in both modes, a lone CR as CR NUL outside binary.
TEST(Telnet, ALineEndsAsTheLineEndAndTheModeHaveIt) {
    using serial::LineEnd;
    struct EndCase {
        bool binary;
        LineEnd end;
        std::string text, wire;
    } cases[] = {
        {true, LineEnd::cr, "a\xff" "b", "a\xff\xff" "b\r"},
        {true, LineEnd::crlf, "a\rb", "a\rb\r\n"},
        {true, LineEnd::lf, "ab", "ab\n"},
        {false, LineEnd::cr, "a\rb", std::string("a\r\0b\r\0", 6)},
        {false, LineEnd::crlf, "a\rb", std::string("a\r\0b\r\n", 6)},
        {false, LineEnd::lf, "", "\n"},
        {false, LineEnd::crlf, "", "\r\n"},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.wire);
        px::TelnetState t;
        px::telnet_reset(t, false);
        if (c.binary) t.us[OPT_BINARY].q = px::TelnetQ::yes;
        EXPECT_EQ(px::telnet_encode_line(t, c.text, c.end), c.wire);
    }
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
    EXPECT_TRUE(t.him[OPT_ECHO].on());
    EXPECT_EQ(px::telnet_want_host_echo(t, false), b({IAC, DONT, OPT_ECHO}));
}

// The option states of RFC 1143 at either end, each met by each request:
// the state after it and the answer. ECHO at the host's end is wanted
// with the echo setting; BINARY is always wanted, option 39 never.
struct QCase {
    const char* what;
    bool his_side;       // the option is the host's (WILL/WONT) or ours (DO/DONT)
    uint8_t opt;
    bool host_echo;
    px::TelnetQ from;
    bool opposite;
    uint8_t verb;        // what the host sends
    px::TelnetQ to;
    bool opposite_after;
    std::string reply;
};

TEST(Telnet, OptionStatesFollowTheQMethod) {
    using Q = px::TelnetQ;
    const QCase cases[] = {
        {"no, asked on, wanted: agreed", true, OPT_ECHO, true, Q::no, false, WILL, Q::yes, false, b({IAC, DO, OPT_ECHO})},
        {"no, asked on, not wanted: refused", true, OPT_ECHO, false, Q::no, false, WILL, Q::no, false, b({IAC, DONT, OPT_ECHO})},
        {"no, told off: nothing", true, OPT_ECHO, false, Q::no, false, WONT, Q::no, false, ""},
        {"yes, asked on: nothing", true, OPT_ECHO, true, Q::yes, false, WILL, Q::yes, false, ""},
        {"yes, told off: acknowledged", true, OPT_ECHO, true, Q::yes, false, WONT, Q::no, false, b({IAC, DONT, OPT_ECHO})},
        {"wanting off, answered off", true, OPT_ECHO, false, Q::want_no, false, WONT, Q::no, false, ""},
        {"wanting off then on, answered off: asked on", true, OPT_ECHO, true, Q::want_no, true, WONT, Q::want_yes, false,
         b({IAC, DO, OPT_ECHO})},
        {"wanting off, answered on (an error): off", true, OPT_ECHO, false, Q::want_no, false, WILL, Q::no, false, ""},
        {"wanting off then on, answered on (an error): on", true, OPT_ECHO, true, Q::want_no, true, WILL, Q::yes, false, ""},
        {"wanting on, answered on", true, OPT_ECHO, true, Q::want_yes, false, WILL, Q::yes, false, ""},
        {"wanting on then off, answered on: asked off", true, OPT_ECHO, false, Q::want_yes, true, WILL, Q::want_no, false,
         b({IAC, DONT, OPT_ECHO})},
        {"wanting on, answered off", true, OPT_ECHO, true, Q::want_yes, false, WONT, Q::no, false, ""},
        {"wanting on then off, answered off", true, OPT_ECHO, false, Q::want_yes, true, WONT, Q::no, false, ""},
        {"ours: no, asked on, wanted", false, OPT_BINARY, false, Q::no, false, DO, Q::yes, false, b({IAC, WILL, OPT_BINARY})},
        {"ours: no, asked on, not wanted", false, 39, false, Q::no, false, DO, Q::no, false, b({IAC, WONT, 39})},
        {"ours: yes, asked off", false, OPT_BINARY, false, Q::yes, false, DONT, Q::no, false, b({IAC, WONT, OPT_BINARY})},
        {"ours: yes, asked on", false, OPT_BINARY, false, Q::yes, false, DO, Q::yes, false, ""},
        {"ours: wanting on, answered off", false, OPT_BINARY, false, Q::want_yes, false, DONT, Q::no, false, ""},
    };
    for (const QCase& c : cases) {
        SCOPED_TRACE(c.what);
        px::TelnetState t;
        px::telnet_reset(t, c.host_echo);
        px::TelnetOption& o = c.his_side ? t.him[c.opt] : t.us[c.opt];
        o.q = c.from;
        o.opposite = c.opposite;
        std::string data, reply;
        px::telnet_receive(t, b({IAC, c.verb, c.opt}), data, reply);
        EXPECT_EQ(o.q, c.to);
        EXPECT_EQ(o.opposite, c.opposite_after);
        EXPECT_EQ(reply, c.reply);
    }
}

// A change of the echo setting while the last request is still being
// answered is queued behind it, not sent at once and not lost.
TEST(Telnet, AChangeOfMindWhileAskingIsQueued) {
    px::TelnetState t;
    px::telnet_reset(t, false);
    EXPECT_EQ(px::telnet_want_host_echo(t, true), b({IAC, DO, OPT_ECHO}));
    EXPECT_EQ(px::telnet_want_host_echo(t, false), "");
    std::string data, reply;
    px::telnet_receive(t, b({IAC, WILL, OPT_ECHO}), data, reply);
    EXPECT_EQ(reply, b({IAC, DONT, OPT_ECHO}));
    reply.clear();
    px::telnet_receive(t, b({IAC, WONT, OPT_ECHO}), data, reply);
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(t.him[OPT_ECHO].on());
}

// Two ends of this kind with opposite echo settings, each answering what
// the other sends, wishes changed midway: the exchange comes to rest.
TEST(Telnet, TwoEndsComeToRest) {
    px::TelnetState a, z;
    px::telnet_reset(a, true);
    px::telnet_reset(z, false);
    std::string to_z = px::telnet_opening(a) + b({IAC, WILL, OPT_ECHO, IAC, DO, OPT_ECHO});
    std::string to_a = px::telnet_opening(z);
    int rounds = 0;
    for (; rounds < 20 && !(to_a.empty() && to_z.empty()); ++rounds) {
        std::string data, from_a, from_z;
        px::telnet_receive(z, to_z, data, from_z);
        px::telnet_receive(a, to_a, data, from_a);
        if (rounds == 1) from_a += px::telnet_want_host_echo(a, false);
        to_z = from_a;
        to_a = from_z;
    }
    EXPECT_LT(rounds, 20) << "still talking";
    EXPECT_FALSE(a.him[OPT_ECHO].on());
    EXPECT_TRUE(a.us[OPT_BINARY].on() && z.him[OPT_BINARY].on());
}

// The ends of prompts: GA always, EOR once the host's END-OF-RECORD is
// agreed, each as a mark where it came, also when the command is split
// across reads; the host's own byte of the mark's value is dropped.
TEST(Telnet, PromptEndsAreMarkedWhereTheyCame) {
    const std::string M(1, (char)serial::PROMPT_MARK);
    const Case cases[] = {
        {"GA after a prompt", {"> " + b({IAC, GA})}, "> " + M, ""},
        {"GA split from its IAC", {"> " + b({IAC}), b({GA}) + "x"}, "> " + M + "x", ""},
        {"GA with SGA agreed", {b({IAC, WILL, OPT_SGA}) + "$ " + b({IAC, GA})}, "$ " + M, b({IAC, DO, OPT_SGA})},
        {"EOR not agreed carries nothing", {"> " + b({IAC, EOR})}, "> ", ""},
        {"EOR agreed", {b({IAC, WILL, OPT_EOR}) + "> ", b({IAC, EOR})}, "> " + M, b({IAC, DO, OPT_EOR})},
        {"EOR split across reads", {b({IAC, WILL, OPT_EOR}) + "hp 10> " + b({IAC}), b({EOR})}, "hp 10> " + M,
         b({IAC, DO, OPT_EOR})},
        {"EOR after the host has stopped", {b({IAC, WILL, OPT_EOR, IAC, WONT, OPT_EOR}) + "> " + b({IAC, EOR})}, "> ",
         b({IAC, DO, OPT_EOR, IAC, DONT, OPT_EOR})},
        {"FFh then F9h is text", {"a" + b({IAC, IAC, GA})}, "a\xff\xf9", ""},
        {"the host's own mark byte is dropped", {"a" + M + "b\r\n"}, "ab\r\n", ""},
        {"GA inside an unended subnegotiation", {b({IAC, SB, OPT_TTYPE, IAC, GA}) + "z"}, M + "z", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        px::TelnetState t;
        px::telnet_reset(t, false);
        std::string data, reply;
        for (const std::string& r : c.reads) px::telnet_receive(t, r, data, reply);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(reply, c.reply);
    }
}

// The name a CHARSET request is answered with, for each code: one the host
// offers under any of its names, in any case, as the host wrote it; none
// when it offers none or the request is no list of names.
TEST(Telnet, ACharsetRequestIsAnsweredWithTheLinesCode) {
    using char_code::Code;
    struct CharsetCase {
        const char* what;
        Code code;
        std::string request;  // after REQUEST
        bool over;
        std::string chosen;
    } cases[] = {
        {"offered", Code::utf8, ";UTF-8;ISO-8859-1;US-ASCII", false, "UTF-8"},
        {"offered in lower case", Code::utf8, " iso-8859-1 utf-8", false, "utf-8"},
        {"not offered", Code::utf8, ";ISO-8859-1;US-ASCII;CP437", false, ""},
        {"a name that only begins as ours", Code::utf8, ";UTF-8X;UTF", false, ""},
        {"EUC-JP among several", Code::euc_jp, ";UTF-8;EUC-JP;Shift_JIS", false, "EUC-JP"},
        {"EUC-JP by its long name", Code::euc_jp, ";Extended_UNIX_Code_Packed_Format_for_Japanese", false,
         "Extended_UNIX_Code_Packed_Format_for_Japanese"},
        {"Shift-JIS", Code::sjis, ";UTF-8;Shift_JIS", false, "Shift_JIS"},
        {"Shift-JIS as Windows names it", Code::sjis, ",UTF-8,windows-31j", false, "windows-31j"},
        {"Shift-JIS as CP932", Code::sjis, ";CP932", false, "CP932"},
        {"Shift-JIS as MS_Kanji", Code::sjis, ";MS_Kanji", false, "MS_Kanji"},
        {"Shift-JIS not offered to a UTF-8 line", Code::utf8, ";Shift_JIS;CP932", false, ""},
        {"a translation table asked for too", Code::utf8, "[TTABLE]\x01;ISO-8859-1;UTF-8", false, "UTF-8"},
        {"a translation table and nothing else", Code::utf8, "[TTABLE]\x01", false, ""},
        {"empty", Code::utf8, "", false, ""},
        {"a separator alone", Code::utf8, ";", false, ""},
        {"empty names", Code::utf8, ";;;", false, ""},
        {"no separator", Code::utf8, "UTF-8", false, ""},
        {"over-long", Code::utf8, ";UTF-8", true, ""},
    };
    for (const CharsetCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(px::telnet_charset_choice(c.request, c.over, c.code), c.chosen);
    }
}

// CHARSET over the wire: agreed at either end when the host asks, offered
// first only by a line whose code is not Shift-JIS; a request answered
// ACCEPTED or REJECTED once agreed, not before; one longer than this end
// reads is refused, and the text after it is whole.
TEST(Telnet, CharsetIsAgreedAndItsRequestsAnswered) {
    using char_code::Code;
    const auto request = [](const std::string& list) {
        return b({IAC, SB, OPT_CHARSET, CHARSET_REQUEST}) + list + b({IAC, SE});
    };
    const auto answer = [](int verb, const std::string& name) {
        return b({IAC, SB, OPT_CHARSET, verb}) + name + b({IAC, SE});
    };
    struct WireCase {
        const char* what;
        Code code;
        std::vector<std::string> reads;
        std::string reply;
        std::string data = "";
    } cases[] = {
        {"asked by DO, then a request", Code::utf8, {b({IAC, DO, OPT_CHARSET}), request(";ISO-8859-1;UTF-8")},
         b({IAC, WILL, OPT_CHARSET}) + answer(CHARSET_ACCEPTED, "UTF-8")},
        {"asked by WILL, the request split", Code::euc_jp,
         {b({IAC, WILL, OPT_CHARSET}), request(";EUC-JP").substr(0, 6), request(";EUC-JP").substr(6)},
         b({IAC, DO, OPT_CHARSET}) + answer(CHARSET_ACCEPTED, "EUC-JP")},
        {"a Shift-JIS line refuses what it does not speak", Code::sjis,
         {b({IAC, DO, OPT_CHARSET}) + request(";UTF-8")}, b({IAC, WILL, OPT_CHARSET}) + answer(CHARSET_REJECTED, "")},
        {"a request before agreeing is not answered", Code::utf8, {request(";UTF-8") + "ok"}, "", "ok"},
        {"an over-long request is refused", Code::utf8,
         {b({IAC, DO, OPT_CHARSET}) + request(";" + std::string(px::TELNET_SUB_MAX, 'x') + ";UTF-8") + "ok"},
         b({IAC, WILL, OPT_CHARSET}) + answer(CHARSET_REJECTED, ""), "ok"},
    };
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.what);
        px::TelnetState t;
        px::telnet_reset(t, false, c.code);
        std::string data, reply;
        for (const std::string& r : c.reads) px::telnet_receive(t, r, data, reply);
        EXPECT_EQ(reply, c.reply);
        EXPECT_EQ(data, c.data);
    }
    const std::string plain = b({IAC, WILL, OPT_BINARY, IAC, DO, OPT_BINARY, IAC, WILL, OPT_SGA, IAC, DO, OPT_SGA});
    for (Code code : {Code::sjis, Code::utf8, Code::euc_jp}) {
        px::TelnetState t;
        px::telnet_reset(t, false, code);
        EXPECT_EQ(px::telnet_opening(t), code == Code::sjis ? plain : plain + b({IAC, WILL, OPT_CHARSET}));
    }
}

}  // namespace
