// The command line and the settings from the environment as a user gives
// them on a real terminal.
#include <gtest/gtest.h>

#include "e2e/harness.h"

namespace e2e {
namespace {

struct ArgumentCase {
    const char* name;
    const char* arguments;  // sh words
    const char* message;    // what the console shows after the program
};

void PrintTo(const ArgumentCase& c, std::ostream* os) { *os << c.name; }

// A character with no Shift-JIS form is named; it never turns into the "?"
// that asks for the usage text.
const ArgumentCase kArguments[] = {
    {"in_an_option", "'/B😀'", "/B<U+1F600>：パラメータが異常です。"},
    {"last_of_the_line", "/I2 '😀'", "<U+1F600>：パラメータが異常です。"},
};

class UnconvertibleArgument : public ProgramTest, public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(UnconvertibleArgument, IsAnOptionErrorNamingIt) {
    Launch how;
    how.arguments = GetParam().arguments;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_ended());
    EXPECT_EQ(exit_status(), 1);
    EXPECT_GT(screen().find_row(GetParam().message), 0) << screen().dump();
    EXPECT_EQ(screen().find_row("/I n"), 0) << "the usage text was shown";
}

INSTANTIATE_TEST_SUITE_P(Each, UnconvertibleArgument, ::testing::ValuesIn(kArguments),
                         [](const auto& test) { return std::string(test.param.name); });

struct SyncCase {
    const char* name;
    const char* setup;  // shell commands run just before the program
    bool synchronized;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

const SyncCase kSync[] = {
    {"unset", "", false},
    {"zero", "export HARUMO_SYNC=0", false},
    {"one", "export HARUMO_SYNC=1", true},
};

class SynchronizedUpdates : public ProgramTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SynchronizedUpdates, OnlyWhenAskedFor) {
    Launch how;
    how.shell_setup = GetParam().setup;
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started());
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(pane_output().find("\x1b[?2026h") != std::string::npos, GetParam().synchronized);
    // Nor is the end of one sent, when leaving either, to a terminal that
    // was never asked for it.
    EXPECT_EQ(pane_output().find("\x1b[?2026l") != std::string::npos, GetParam().synchronized);
}

INSTANTIATE_TEST_SUITE_P(Each, SynchronizedUpdates, ::testing::ValuesIn(kSync),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
