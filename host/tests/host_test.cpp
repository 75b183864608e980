/*
 * Checks the host at two levels: its parts in-process with made-up times and a recording host,
 * then the built program run as a child on a real pty or a loopback socket. Expected texts are
 * written in UTF-8 and converted to CP932 or the wire code on the way in and back on the way out,
 * so a failure prints readably. The in-process script tests pass the time to each run themselves
 * and need no sleeping. The process tests first wait for the announcement on the child's standard
 * output, which tells them where to connect, and only then exchange bytes with it. Text read past
 * the wanted part stays in a per-stream buffer, so the order of reads in a test matters.
 */
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "conference.h"
#include "demo.h"
#include "encoding.h"
#include "pattern.h"
#include "script.h"

using namespace hostsim;

namespace {

// Takes and returns UTF-8 while the pattern code works on CP932. A pattern that does not parse
// gives a marker instead of a crash, so a table case fails with a plain mismatch.
std::string build(const std::string& pattern_utf8, const std::string& handle_utf8, const std::string& text_utf8) {
    auto p = Pattern::parse(to_cp932(pattern_utf8));
    if (!p) return "<invalid>";
    return to_utf8(p->line(to_cp932(handle_utf8), to_cp932(text_utf8)));
}

// Whether line is a /U entry "<n> <ch> <ID> <handle>"; gives its number and handle.
bool is_entry(const std::string& line, std::string* number = nullptr, std::string* handle = nullptr) {
    // An entry has exactly four words: the fourth extraction must succeed and a fifth must fail,
    // so a handle with a space in it would not pass.
    std::istringstream in(line);
    std::string w[4], extra;
    if (!(in >> w[0] >> w[1] >> w[2] >> w[3]) || (in >> extra)) return false;
    // The empty check is needed because find_first_not_of also returns npos for an empty string.
    auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // An ID is three printable characters and five digits, as "HRM" and "00101" in HRM00101. The
    // length is tested before substr(3), which throws on a word shorter than three characters.
    if (!digits(w[0]) || w[2].size() != 8 || !digits(w[2].substr(3))) return false;
    for (char c : w[2].substr(0, 3))
        if (c < '!' || c > '~') return false;
    // The outputs are written only once the whole line has passed, so a caller's strings stay
    // untouched on false. Either pointer may be null.
    if (number) *number = w[0];
    if (handle) *handle = w[3];
    return true;
}

}  // namespace

// ---- conference lines -------------------------------------------------------

struct PatternCase {
    const char* pattern;
    const char* handle;
    // The whole line for the text "hello" with the default LineFields: prefix "12:00 ", fields
    // "ch1" and "12", then "00".
    const char* expected;
};

class PatternLines : public ::testing::TestWithParam<PatternCase> {};

TEST_P(PatternLines, BuildsTheLineAReaderOfThePatternExpects) {
    const PatternCase& c = GetParam();
    EXPECT_EQ(build(c.pattern, c.handle, "hello"), c.expected) << "pattern " << c.pattern;
}

// In "[:::]" the three separators take ch1, 12 and the filler 00 before the handle. In "1:2" the
// opening is "1", so the field ch1 loses its digit and becomes "ch", giving "1ch:Taro2hello".
INSTANTIATE_TEST_SUITE_P(
    Table, PatternLines,
    ::testing::Values(
        PatternCase{"[::]", "Taro", "[ch1:12:Taro]hello"},
        PatternCase{"[::]", "あなた", "[ch1:12:あなた]hello"},
        PatternCase{"(,)", "Taro", "(ch1,Taro)hello"},
        PatternCase{"[]", "Taro", "[Taro]hello"},
        PatternCase{"[:::]", "Taro", "[ch1:12:00:Taro]hello"},  // more separators than named fields
        PatternCase{"～<>", "Taro", "12:00 <Taro>hello"},
        PatternCase{"〜<>", "Taro", "12:00 <Taro>hello"},     // the other wave dash is the same CP932 character
        PatternCase{"～<:>", "Taro", "12:00 <ch1:Taro>hello"},
        PatternCase{"～ >", "Taro", "12:00 Taro>hello"},      // the prefix must not hold the anchor
        PatternCase{"無>", "Taro", "Taro>hello"},
        PatternCase{"無:>", "Taro", "ch1:Taro>hello"},
        PatternCase{"【：】", "花子", "【ch1：花子】hello"},  // double-byte characters count as one
        PatternCase{"[c]", "Taro", "[h1cTaro]hello"},        // fields never contain pattern characters
        PatternCase{"1:2", "Taro", "1ch:Taro2hello"}));

TEST(PatternParse, RejectsPatternsOfFewerThanTwoCharacters) {
    // "無" and "【" are two bytes each in CP932 but still one character, so they show that the
    // minimum is counted in characters and not in bytes.
    for (const char* p : {"", "[", "無", "【"}) EXPECT_FALSE(Pattern::parse(to_cp932(p))) << p;
    std::string why;
    EXPECT_FALSE(Pattern::parse("x", &why));
    EXPECT_FALSE(why.empty());
}

// ---- encoding ----------------------------------------------------------------

TEST(Cp932, KnownBytesAndRoundTrip) {
    struct Case {
        const char* utf8;
        std::string cp932;
    };
    // "表" ends in 5Ch, the ASCII backslash, so code that looks at single bytes would take half of
    // it for a character of its own. The half-width katakana are one byte each.
    const Case cases[] = {
        {"abc 123", "abc 123"},
        {"あなた", "\x82\xa0\x82\xc8\x82\xbd"},
        {"表示", "\x95\x5c\x8e\xa6"},  // trail byte 0x5C
        {"～", "\x81\x60"},
        {"無", "\x96\xb3"},
        {"ｶﾀｶﾅ", "\xb6\xc0\xb6\xc5"},
        {"◆該当するユーザーはいません◆",
         "\x81\x9f\x8a\x59\x93\x96\x82\xb7\x82\xe9\x83\x86\x81\x5b\x83\x55\x81\x5b\x82\xcd\x82\xa2\x82\xdc\x82\xb9\x82"
         "\xf1\x81\x9f"},
    };
    for (const Case& c : cases) {
        // Compared as hex so that a failure shows the differing bytes; the next check takes the
        // same pair back the other way.
        EXPECT_EQ(hex_bytes(to_cp932(c.utf8)), hex_bytes(c.cp932)) << c.utf8;
        EXPECT_EQ(to_utf8(c.cp932), c.utf8);
    }
}

TEST(Cp932, WhatCannotBeConvertedBecomesAQuestionMarkAndTheRestSurvives) {
    EXPECT_EQ(to_cp932("a😀b"), "a?b");
    // The literal is split because a hex escape takes every hex digit after it: "\xffb" would be a
    // single escape, not FFh followed by "b".
    EXPECT_EQ(to_cp932("a\xff" "b"), "a?b");
    EXPECT_EQ(to_utf8("a\x80" "b"), "a?b");
    EXPECT_EQ(to_utf8("ok\x82"), "ok?");  // a lead byte cut off at the end
}

TEST(Cp932, SplitCharsKeepsDoubleByteCharactersWhole) {
    // The two-byte characters stand next to "a" and the single-byte B6h, so a wrong step after
    // either kind would shift everything behind it.
    std::vector<std::string> want{"\x95\x5c", "a", "\xb6", "\x82\xa0"};
    EXPECT_EQ(split_chars("\x95\x5c" "a\xb6\x82\xa0"), want);
}

// ---- host answers ------------------------------------------------------------

class Answers : public ::testing::Test {
protected:
    // The user's handle comes from here, not from add_member, yet it is listed first by /U.
    Conference conf{*Pattern::parse("[::]"), to_cp932("あなた")};
    std::vector<std::string> answer(const std::string& utf8) {
        std::vector<std::string> out;
        for (const std::string& l : conf.answer(to_cp932(utf8))) out.push_back(to_utf8(l));
        return out;
    }
    // The order of these two calls is the order the user list test expects after the user's own
    // entry: 花子, then Taro.
    void SetUp() override {
        conf.add_member("HRM00101", to_cp932("花子"));
        conf.add_member("HRM00102", "Taro");
    }
};

TEST_F(Answers, OwnRemarkComesBackAfterTheEcho) {
    // With echo off the remark comes back once, as a conference line. With echo on the bare text
    // precedes it.
    EXPECT_EQ(answer("hello"), (std::vector<std::string>{"[ch1:12:あなた]hello"}));
    conf.set_echo(true);
    EXPECT_EQ(answer("hello"), (std::vector<std::string>{"hello", "[ch1:12:あなた]hello"}));
    EXPECT_EQ(answer(""), (std::vector<std::string>{""}));  // echoed, but no conference line
    conf.set_echo(false);
    EXPECT_TRUE(answer("").empty());
}

TEST_F(Answers, UserListHasHeaderEntriesAndAClosingLine) {
    for (const char* cmd : {"/U", "/U 1", "/U 2", "/u"}) {
        std::vector<std::string> lines = answer(cmd);
        // Five lines: the header, three entries (the user and the two members) and the closing
        // line. The assertion must stop the test, since the indexes below reach up to 4.
        ASSERT_EQ(lines.size(), 5u) << cmd;
        std::istringstream header(lines[0]);
        std::string w[4];
        header >> w[0] >> w[1] >> w[2] >> w[3];
        EXPECT_EQ(w[3], "HANDLE");
        std::vector<std::string> handles;
        for (std::size_t i = 1; i < 4; ++i) {
            std::string number, handle;
            ASSERT_TRUE(is_entry(lines[i], &number, &handle)) << lines[i];
            // Entries are numbered from 1, which matches i because the header holds index 0.
            EXPECT_EQ(number, std::to_string(i));
            handles.push_back(handle);
        }
        EXPECT_EQ(handles, (std::vector<std::string>{"あなた", "花子", "Taro"}));
        EXPECT_FALSE(is_entry(lines[4])) << lines[4];
    }
    // With nobody set, a single notice replaces the header, the entries and the closing line.
    conf.set_nobody(true);
    EXPECT_EQ(answer("/U"), (std::vector<std::string>{"◆該当するユーザーはいません◆"}));
}

TEST_F(Answers, OtherCommands) {
    struct Case {
        const char* line;
        bool accepted;
    };
    // /SEND needs an ID and a text and /PROF needs an ID, so "/SEND HRM00101" and "/PROF" are
    // refused like an unknown command. Each of the six is answered by exactly one line.
    for (Case c : {Case{"/SEND HRM00101 やあ", true}, Case{"/PROF HRM00102", true}, Case{"/SEND HRM00101", false},
                   Case{"/PROF", false}, Case{"/XYZ", false}, Case{"/", false}}) {
        std::vector<std::string> lines = answer(c.line);
        ASSERT_EQ(lines.size(), 1u) << c.line;
        EXPECT_EQ(lines[0] != "コマンドが違います", c.accepted) << c.line << " -> " << lines[0];
        EXPECT_EQ(lines[0].find("あなた"), std::string::npos) << "a command is no remark: " << lines[0];
    }
}

// ---- script commands ---------------------------------------------------------

// The demo answers the user's first remark by name (the front end knows
// the handle from then on, so the answer shows as addressed to the user),
// whatever the seed.
TEST(DemoConference, FirstRemarkOfTheUserIsAnsweredByName) {
    struct Sink : hostsim::LineSink {
        std::vector<std::string> lines;
        void send_line(std::string cp932) override { lines.push_back(std::move(cp932)); }
    };
    for (unsigned seed = 1; seed <= 20; ++seed) {
        Conference conf{*Pattern::parse("[::]"), to_cp932("あなた")};
        hostsim::Demo demo(conf, seed);
        // The demo gets its time as an argument, so a fixed starting point and a tick two seconds
        // later replace any real waiting.
        const auto t0 = hostsim::Clock::time_point{};
        demo.start(t0);
        demo.user_remark(to_cp932("こんばんは"), t0);
        Sink sink;
        demo.tick(t0 + std::chrono::milliseconds(2000), sink, true);
        bool named = false;
        // The lines are kept in CP932 and converted before the search. One line with the user's
        // handle is enough, whoever else speaks in the same tick.
        for (const std::string& l : sink.lines) named |= to_utf8(l).find("あなた") != std::string::npos;
        EXPECT_TRUE(named) << "seed " << seed;
    }
}

TEST(ScriptParse, ArgumentsAndTimeouts) {
    struct Case {
        const char* line;
        Command::Op op;
        std::string text;
        std::string bytes;
        long number;
    };
    using Op = Command::Op;
    // A last number counts as the timeout only if it is large enough: 300 is taken off "hello
    // there 300", but the 1 of "/U 1" stays in the text. Quotes keep a number in the text, so in
    // the quoted case 300 is matched and 200 is the timeout. For send, the blanks before the text
    // go while inner and trailing ones stay. 5000 is kDefaultExpectTimeoutMs.
    const Case cases[] = {
        {"send  hello  world ", Op::Send, "hello  world ", "", 0},
        {"expect hello", Op::Expect, "hello", "", 5000},
        {"expect hello there 300", Op::Expect, "hello there", "", 300},
        {"expect /U 1", Op::Expect, "/U 1", "", 5000},  // a small last number is part of the text
        {"expect \"a \\\"b\\\" 300\" 200", Op::Expect, "a \"b\" 300", "", 200},
        {"expect", Op::Expect, "", "", 5000},
        {"expect~ 花子 1000", Op::ExpectContains, "花子", "", 1000},
        {"expect-bytes 41 0d 1000", Op::ExpectBytes, "", "A\r", 1000},
        {"expect-bytes 41 50", Op::ExpectBytes, "", "AP", 5000},
        {"raw 1b 5b 30 6D 0d 0a", Op::Raw, "", "\x1b[0m\r\n", 0},
        {"  sleep 250\r", Op::Sleep, "", "", 250},
        {"flood 100", Op::Flood, "", "", 100},
    };
    for (const Case& c : cases) {
        ParsedLine p = parse_command(c.line, 7);
        ASSERT_TRUE(p.command) << c.line << ": " << p.error;
        EXPECT_EQ(p.command->op, c.op) << c.line;
        EXPECT_EQ(p.command->text, c.text) << c.line;
        EXPECT_EQ(p.command->bytes, c.bytes) << c.line;
        EXPECT_EQ(p.command->number, c.number) << c.line;
    }
    // The first word is the handle and the rest, blanks included, is the text.
    ParsedLine say = parse_command("say 花子 こんにちは 皆さん", 1);
    ASSERT_TRUE(say.command);
    EXPECT_EQ(say.command->word, "花子");
    EXPECT_EQ(say.command->text, "こんにちは 皆さん");
}

TEST(ScriptParse, CommentsBlankLinesAndErrors) {
    for (const char* line : {"", "   ", "# send x", "  # x"}) {
        // Blank lines and comments give neither a command nor an error, which is how a caller
        // tells them from bad lines.
        ParsedLine p = parse_command(line, 1);
        EXPECT_FALSE(p.command) << line;
        EXPECT_TRUE(p.error.empty()) << line;
    }
    // Covers unknown words, missing or malformed arguments, an argument too many and an unclosed
    // quote. The message must name the script line, here 12.
    for (const char* line : {"frob", "sleep", "sleep soon", "raw zz", "raw", "echo maybe", "say", "member ABC00001",
                             "quit now", "expect \"open"}) {
        ParsedLine p = parse_command(line, 12);
        EXPECT_FALSE(p.command) << line;
        EXPECT_NE(p.error.find("line 12"), std::string::npos) << line << ": " << p.error;
    }
}

namespace {

// Records what a script sends, in order, without any line behind it. Raw bytes and lines go into
// one list, and lines get their CR LF here so the two can be told apart. send_text is left to the
// base class, which goes through CP932.
class FakeHost : public ScriptHost {
public:
    FakeHost() : conf(*Pattern::parse("[::]"), "me") {}
    void send_raw(std::string bytes) override { sent.push_back(std::move(bytes)); }
    void send_line(std::string l) override { sent.push_back(l + "\r\n"); }
    Conference& conference() override { return conf; }
    void flood(long) override {}
    void hangup() override {}
    // Never busy, so a script here waits only on its own expects and sleeps.
    bool busy() const override { return false; }
    Conference conf;
    std::vector<std::string> sent;
};

class ScriptRun : public ::testing::Test {
protected:
    // Lines are numbered from 1 and added without defer_errors, so a line that does not parse
    // fails the test here and not later in run().
    void load(std::initializer_list<const char*> lines) {
        int n = 0;
        for (const char* l : lines) ASSERT_TRUE(script.add_line(l, ++n)) << script.error();
        script.end_of_input();
    }
    // Runs the script as if ms milliseconds had passed since t0; tests call it with rising times.
    Script::State at(long ms) { return script.run(t0 + Millis(ms), host); }
    Clock::time_point t0 = Clock::now();
    FakeHost host;
    Script script;
};

}  // namespace

TEST_F(ScriptRun, ExpectConsumesLinesInOrderIncludingThoseThatCameEarly) {
    load({"expect b", "send got b", "expect a 1000", "send never"});
    script.received(to_cp932("a"));
    script.received(to_cp932("b"));
    // The first expect skips "a" and takes "b", the send follows in the same call, and the second
    // expect then starts waiting at 0 ms.
    EXPECT_EQ(at(0), Script::State::Running);
    EXPECT_EQ(host.sent, std::vector<std::string>{"got b\r\n"});
    EXPECT_EQ(at(999), Script::State::Running);
    // The limit itself counts as too late: at 999 ms the script still runs, at 1000 ms it has
    // failed.
    EXPECT_EQ(at(1000), Script::State::Failed);  // "a" was passed over by the first expect
    EXPECT_EQ(script.exit_code(), 1);
    EXPECT_NE(script.error().find("expect \"a\""), std::string::npos) << script.error();
    EXPECT_NE(script.error().find("1000 ms"), std::string::npos) << script.error();
    EXPECT_EQ(host.sent.size(), 1u);
}

TEST_F(ScriptRun, TimeoutNamesTheLinesReceivedMeanwhile) {
    load({"expect~ 花子 500"});
    EXPECT_EQ(at(0), Script::State::Running);
    // Arrives while the expect waits and does not contain 花子, so it is passed over but kept for
    // the error message.
    script.received(to_cp932("太郎さん"));
    EXPECT_EQ(at(100), Script::State::Running);
    EXPECT_EQ(at(500), Script::State::Failed);
    EXPECT_NE(script.error().find("expect~ \"花子\""), std::string::npos) << script.error();
    EXPECT_NE(script.error().find("\"太郎さん\""), std::string::npos) << script.error();
}

TEST_F(ScriptRun, ExpectBytesLooksAtTheNextLineOnly) {
    load({"expect-bytes 82 a0", "expect-bytes 41", "send done"});
    script.received("\x82\xa0");
    script.received("B");
    EXPECT_EQ(at(0), Script::State::Failed);  // at once, no waiting for the timeout
    // 42h is the "B" that came instead of the wanted 41h; the message shows the received bytes in
    // hex.
    EXPECT_NE(script.error().find("42"), std::string::npos) << script.error();
    EXPECT_TRUE(host.sent.empty());
}

TEST_F(ScriptRun, CommandsChangeTheConferenceAndSendInCp932) {
    load({"handle 太郎", "pattern (,)", "say 花子 やあ", "raw 1b 5b 32 4a", "nobody on", "sleep 100", "quit",
          "send not reached"});
    EXPECT_EQ(at(0), Script::State::Running);
    // The sleep began in the run at 0 ms, so at 100 ms it is over and quit follows at once. The
    // send after quit is never carried out, which leaves two entries in sent.
    EXPECT_EQ(at(100), Script::State::Quit);
    ASSERT_EQ(host.sent.size(), 2u);
    EXPECT_EQ(host.sent[0], to_cp932("(ch1,花子)やあ\r\n"));
    EXPECT_EQ(host.sent[1], "\x1b[2J");
    EXPECT_EQ(host.conf.user_handle(), to_cp932("太郎"));
    EXPECT_TRUE(host.conf.nobody());
}

TEST_F(ScriptRun, ABadPatternStopsTheScript) {
    load({"pattern x", "send after"});
    // "pattern x" is a well-formed command, so load accepts it; the one-character pattern is
    // rejected only when the command is carried out. The exit code is then 2, where an expect that
    // timed out gives 1.
    EXPECT_EQ(at(0), Script::State::Failed);
    EXPECT_EQ(script.exit_code(), 2);
    EXPECT_TRUE(host.sent.empty());
}

// ---- the program on a real pty ----------------------------------------------

namespace {

std::string temp_path(const std::string& name) {
    // The process ID keeps test programs running side by side from sharing a script file.
    return (std::filesystem::temp_directory_path() / (name + "." + std::to_string(getpid()))).string();
}

class HostProcess : public ::testing::Test {
protected:
    void start(const std::string& script_utf8, std::vector<std::string> extra = {}) {
        script_path = temp_path("host_test_script");
        // The temporary stream is closed at the end of this statement, so the script is fully
        // written before the child starts.
        std::ofstream(script_path) << script_utf8;
        int out[2], err[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(err), 0);
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(out[1], 1);
            dup2(err[1], 2);
            close(out[0]);
            close(err[0]);
            std::vector<std::string> args{HARUMO_HOST_BIN, "--script", script_path};
            args.insert(args.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            // These pointers reach into the strings of args, which must therefore not change again
            // before execv.
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            // Reached only if execv fails. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the test program.
            _exit(127);
        }
        // The child must hold the only write ends, or the reads below would never see the end of
        // its output.
        close(out[1]);
        close(err[1]);
        out_fd = out[0];
        err_fd = err[0];
        // Waiting for the announcement also makes sure the pty or the listening socket exists
        // before a test goes on.
        std::string first = read_until(out_fd, stdout_text, "\n", 5000);
        if (first.rfind("listen ", 0) == 0) {
            // The port follows the last colon, as the host part may hold colons itself.
            listen_port = std::stoi(first.substr(first.rfind(':') + 1));
            return;
        }
        ASSERT_EQ(first.rfind("pty /dev/", 0), 0u) << first;
        // Cuts off "pty " and the newline: "pty /dev/pts/3\n" has its newline at 14, so 10
        // characters from 4 give /dev/pts/3.
        slave_path = first.substr(4, first.find('\n') - 4);
    }

    void open_slave() {
        // O_NOCTTY keeps the slave from becoming the test program's controlling terminal.
        slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0) << slave_path;
        termios t{};
        ASSERT_EQ(tcgetattr(slave, &t), 0);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO)) << "the slave should come raw";
    }

    void say(const std::string& bytes) { ASSERT_EQ(write(slave, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

    // Reads from fd into buf until buf holds want; returns buf up to and
    // including want, which is removed from buf.
    static std::string read_until(int fd, std::string& buf, const std::string& want, int timeout_ms) {
        // One deadline for the whole wait, so output arriving in small pieces does not extend it.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (buf.find(want) == std::string::npos) {
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char b[4096];
            ssize_t n = read(fd, b, sizeof b);
            if (n <= 0) break;
            buf.append(b, (size_t)n);
        }
        std::size_t at = buf.find(want);
        // Timeout, end of file and read error all end here unless want is already in buf. The
        // result shows the bytes received, and buf keeps them.
        if (at == std::string::npos) return "<timeout; got: " + hex_bytes(buf) + ">";
        std::string got = buf.substr(0, at + want.size());
        buf.erase(0, at + want.size());
        return got;
    }

    std::string from_host(const std::string& want_utf8, int timeout_ms = 3000) {
        return to_utf8(read_until(slave, slave_text, to_cp932(want_utf8), timeout_ms));
    }

    // Waits for the program to end; returns its exit code (or -1).
    int wait_exit(int timeout_ms) {
        for (int waited = 0; waited < timeout_ms; waited += 10) {
            int status;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // The child has been reaped, so TearDown must not signal or wait for this ID any
                // more.
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    std::string stderr_text() {
        std::string s;
        // The byte 01h is not expected in the messages, so this reads until the pipe ends or 200
        // ms pass. read_until leaves buf alone when want is not found, so s then holds everything.
        read_until(err_fd, s, "\x01", 200);
        return s;
    }

    long cpu_ticks() {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), {});
        // The second field of the stat line is the command name in parentheses, which may hold
        // blanks. Reading on after the last ")" makes the next word field 3; fields 14 and 15 are
        // the user and system time in clock ticks.
        std::istringstream rest(s.substr(s.rfind(')') + 2));
        std::string f;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> f; ++i) {
            if (i == 14) utime = std::stol(f);
            if (i == 15) stime = std::stol(f);
        }
        return utime + stime;
    }

    void TearDown() override {
        if (slave >= 0) close(slave);
        // Still set when the test did not see the host end, so the host is stopped and reaped
        // here.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (out_fd >= 0) close(out_fd);
        if (err_fd >= 0) close(err_fd);
        if (!script_path.empty()) unlink(script_path.c_str());
    }

    // A connection to the host listening on 127.0.0.1.
    int connect_to_host() {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(listen_port));
        EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        return fd;
    }

    // -1 stands for no process and, below, for no descriptor; TearDown goes by these values.
    // listen_port stays 0 when the host runs on a pty.
    pid_t pid = -1;
    int listen_port = 0;
    int out_fd = -1, err_fd = -1, slave = -1;
    std::string script_path, slave_path, stdout_text, slave_text;
};

}  // namespace

TEST_F(HostProcess, EchoThenOwnRemarkThenUserListAndNobody) {
    start("echo on\n"
          "expect hello\n"
          "expect /U\n"
          "nobody on\n"
          "send ready\n"
          "expect /U\n"
          "quit\n");
    open_slave();
    say("hello\r");
    // Waiting for "]hello" and not "hello" reads past the echo, so both lines come back in one
    // piece and their order is checked.
    EXPECT_EQ(from_host("]hello\r\n"), "hello\r\n[ch1:12:あなた]hello\r\n");
    EXPECT_EQ(read_until(out_fd, stdout_text, "\n", 3000), "recv hello\n");

    say("/U\r");
    std::string list = from_host("---\r\n");
    std::vector<std::string> lines;
    // Splits at each CR LF and steps two bytes past it; anything behind the last one is dropped.
    for (std::size_t b = 0, e; (e = list.find("\r\n", b)) != std::string::npos; b = e + 2) lines.push_back(list.substr(b, e - b));
    ASSERT_GE(lines.size(), 4u) << list;
    EXPECT_EQ(lines[0], "/U");  // the echo comes first
    std::istringstream header(lines[1]);
    std::string fourth;
    for (int i = 0; i < 4; ++i) header >> fourth;
    EXPECT_EQ(fourth, "HANDLE") << lines[1];
    // Entries start after the echo and the header, and the last line is left out because it closes
    // the list.
    for (std::size_t i = 2; i + 1 < lines.size(); ++i) EXPECT_TRUE(is_entry(lines[i])) << lines[i];
    EXPECT_FALSE(is_entry(lines.back())) << lines.back();

    // "ready" is sent after "nobody on", so once it is here the next /U is sure to meet the empty
    // conference.
    EXPECT_EQ(from_host("ready\r\n"), "ready\r\n");
    say("/U\r");
    // The notice also begins with ◆, but only its last one is followed by CR LF, so the read takes
    // the whole line.
    EXPECT_EQ(from_host("◆\r\n"), "/U\r\n◆該当するユーザーはいません◆\r\n");
    EXPECT_EQ(wait_exit(3000), 0);
}

TEST_F(HostProcess, SpeaksTheCodeItIsGivenOnTheWire) {
    struct Case {
        const char* code;
        WireCode wire;
        std::string kana;     // ｱｲ on the wire
        std::string no_sjis;  // 丂, which CP932 lacks, as send puts it
    } cases[] = {
        {"utf-8", WireCode::utf8, "ｱｲ", "丂"},
        {"euc-jp", WireCode::euc_jp, "\x8E\xB1\x8E\xB2", "\x8F\xB0\xA1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        start("echo on\n"
              "expect こんにちは\n"
              "expect-bytes " + hex_bytes(c.kana) + "\n"
              "send 丂です\n"
              "quit\n",
              {"--code", c.code});
        open_slave();
        const std::string hello = utf8_to_wire(c.wire, "こんにちは");
        // Were the two codes to give the same bytes, the rest of the case would prove nothing
        // about the wire code.
        EXPECT_NE(hello, to_cp932("こんにちは"));
        say(hello + "\r");
        // The echo and the conference line come in the same code.
        const std::string line = cp932_to_wire(c.wire, to_cp932("[ch1:12:あなた]こんにちは"));
        EXPECT_EQ(read_until(slave, slave_text, line + "\r\n", 3000), hello + "\r\n" + line + "\r\n");
        EXPECT_EQ(read_until(out_fd, stdout_text, "\n", 3000), "recv こんにちは\n");
        say(c.kana + "\r");
        EXPECT_EQ(read_until(slave, slave_text, "\r\n", 3000), c.kana + "\r\n");  // the echo
        EXPECT_EQ(read_until(slave, slave_text, "\r\n", 3000),
                  cp932_to_wire(c.wire, to_cp932("[ch1:12:あなた]")) + c.kana + "\r\n");
        EXPECT_EQ(read_until(slave, slave_text, "\r\n", 3000), c.no_sjis + utf8_to_wire(c.wire, "です") + "\r\n");
        EXPECT_EQ(wait_exit(3000), 0) << stderr_text();
        // Each code needs a host of its own, so the fixture is cleaned up by hand inside the loop.
        // The descriptors are then set to -1 to keep the final TearDown from closing them again,
        // and leftover text is dropped before the next host starts.
        TearDown();
        slave = out_fd = err_fd = -1;
        slave_text.clear();
        stdout_text.clear();
    }
}

TEST_F(HostProcess, FailedExpectExitsWithOneAndSaysWhy) {
    start("expect never 300\n");
    // No one opens the slave here: the timeout runs all the same. The message can be read after
    // the exit because the pipe keeps it.
    EXPECT_EQ(wait_exit(3000), 1);
    std::string err = stderr_text();
    EXPECT_NE(err.find("expect \"never\""), std::string::npos) << err;
    EXPECT_NE(err.find("300 ms"), std::string::npos) << err;
}

TEST_F(HostProcess, SurvivesTheSlaveClosingAndReopeningWithoutSpinning) {
    start("expect first\nexpect second 10000\nsay 花子 again\nquit\n");
    open_slave();
    say("first\r");
    EXPECT_EQ(from_host("first\r\n"), "[ch1:12:あなた]first\r\n");
    close(slave);
    // Keeps TearDown from closing the same number twice if the reopening below fails.
    slave = -1;
    long before = cpu_ticks();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // At the usual 100 ticks a second, 20 ticks are 200 ms of processor time, far below the 100 or
    // so that a loop spinning for the whole second would use up.
    EXPECT_LT(cpu_ticks() - before, 20) << "busy while the line was closed";
    open_slave();
    say("second\r");
    EXPECT_EQ(from_host("again\r\n"), "[ch1:12:あなた]second\r\n[ch1:12:花子]again\r\n");
    EXPECT_EQ(wait_exit(3000), 0);
}

// One connection at a time: a second one waits until the first has gone,
// then gets the telnet requests of a new connection; CR NUL and CR both end
// a line; a script's raw bytes go out as they are.
TEST_F(HostProcess, ListensForOneConnectionAtATimeSpeakingTelnet) {
    // The script has no quit, and the long linger keeps the host from ending by itself while the
    // line is closed; TearDown stops it.
    start("expect first\nraw 41 ff 42 0d 0a\nexpect second\nsend two\n",
          {"--listen", "127.0.0.1:0", "--telnet", "--linger", "100000"});
    ASSERT_GT(listen_port, 0);
    // Six telnet commands of three bytes each. The length must be given because the string holds
    // NUL bytes, and without it the constructor would stop at the first.
    const std::string opening("\xff\xfb\x00\xff\xfd\x00\xff\xfb\x03\xff\xfd\x03\xff\xfd\x18\xff\xfd\x1f", 18);
    int a = connect_to_host();
    std::string a_text, b_text;
    EXPECT_EQ(read_until(a, a_text, opening, 3000), opening);
    // The kernel completes this connection while it still waits in the listening queue, so connect
    // succeeds although the host is busy with the first.
    int b = connect_to_host();
    // Six characters and the NUL after the CR make seven bytes; the NUL must neither end a second
    // line nor show up in the next one.
    const std::string first("first\r\0", 7);
    ASSERT_EQ(write(a, first.data(), first.size()), (ssize_t)first.size());
    EXPECT_EQ(to_utf8(read_until(a, a_text, "first\r\n", 3000)), "[ch1:12:あなた]first\r\n");
    EXPECT_EQ(read_until(a, a_text, "B\r\n", 3000), "A\xff" "B\r\n") << "raw bytes go as they are";
    EXPECT_EQ(read_until(b, b_text, "\xff", 300).rfind("<timeout", 0), 0u) << "the second was served at once";
    close(a);
    EXPECT_EQ(read_until(b, b_text, opening, 3000), opening);
    ASSERT_EQ(write(b, "second\r", 7), 7);
    EXPECT_EQ(to_utf8(read_until(b, b_text, "two\r\n", 3000)), "[ch1:12:あなた]second\r\ntwo\r\n");
    close(b);
}
