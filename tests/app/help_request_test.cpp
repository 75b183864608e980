/*
 * Checks the early answer to --help and --version, which is taken from the command tail before a
 * normal start. Each test sets a tail, calls answer_help_request with a version string and reads
 * the simulated console. A returned value is the exit code, and an empty optional means that the
 * program should go on.
 */
#include "app/help_request.h"

#include <gtest/gtest.h>

#include "app/command_line.h"
#include "support/sim_fixture.h"

namespace {

using HelpRequest = SimTest;

TEST_F(HelpRequest, OnlyTheTwoWordsAreAnswered) {
    struct Case {
        const char* tail;
        bool answered;
    };
    const Case cases[] = {
        {" --help", true},   {" /B300 --help", true}, {" --version", true}, {" /C --version /M", true},
        {"", false},         {" --helpme", false},    {" --", false},       {" --HELP", false},
        {" -help", false},   {" --verbose", false},   {" ?", false},
    };
    for (const Case& c : cases) {
        // The console must be empty again, since the unanswered tails are checked for printing
        // nothing.
        reset_everything();
        sim::set_command_tail(c.tail);
        std::optional<int> code = answer_help_request("9.8.7");
        EXPECT_EQ(code.has_value(), c.answered) << c.tail;
        if (code) EXPECT_EQ(*code, 0) << c.tail;
        else EXPECT_EQ(sim::console(), "") << c.tail << ": nothing printed";
    }
}

TEST_F(HelpRequest, VersionIsOneLine) {
    sim::set_command_tail(" --version");
    answer_help_request("9.8.7");
    EXPECT_EQ(sim::console(), "harumo 9.8.7\n");
}

TEST_F(HelpRequest, HelpHoldsTheUsageTextTheVariablesAndTheDirectory) {
    sim::set_command_tail(" --help");
    answer_help_request("9.8.7");
    const std::string& out = sim::console();
    // The lines come from usage_lines itself, so a change of the usage text needs no change here.
    // They are searched in the console's own encoding; u8 only makes the failure message readable.
    for (TextView line : usage_lines())
        EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << "the usage text's line " << u8(line);
    for (const char* word : {"HARUMO_PORT<n>", "HARUMO_CODE<n>", "HARUMO_EOL<n>", "crlf", "HARUMO_LOCAL_ECHO<n>", "utf-8", "euc-jp", "fd:N", "telnet:", "tcp:", "exec:", "HARUMO_DRIVE_<L>", "HARUMO_HOME", "XDG_DATA_HOME",
                             "HARUMO_KITTY", "HARUMO_MOUSE", "HARUMO_COLOURS", "HARUMO_SYNC", "HARUMO_LOCK_DIR", "--version", "9.8.7"})
        EXPECT_NE(out.find(word), std::string::npos) << word;
    // The suffix goes through sj because the console does not hold UTF-8.
    EXPECT_NE(out.find(sim::host_root() + "/HARUMO" + sj(" (実行ファイルのディレクトリ)")), std::string::npos)
        << u8(out);
}

}  // namespace
