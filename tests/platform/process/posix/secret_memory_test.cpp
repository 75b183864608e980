// Secret commands run through /bin/sh without a terminal, and secret memory.
#include "platform/process/secret_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using plat::SecretCommandResult;

TEST(SecretCommand, FirstLineOrHowItFailed) {
    struct Case {
        const char* command;
        SecretCommandResult result;
        const char* line;
    };
    // The output buffer below holds 64 bytes, which is why 200 letters without a line end are too
    // long, while the 100000 lines of seq still succeed: the first line, x1, fits and the rest is
    // passed over. An empty first line counts as no output, the same as printing nothing, and a
    // non-zero exit discards a line already printed.
    const Case cases[] = {
        {"printf 's3cret\\nmore\\n'", SecretCommandResult::ok, "s3cret"},
        {"printf 'crlf\\r\\n'", SecretCommandResult::ok, "crlf"},
        {"printf 'no line end'", SecretCommandResult::ok, "no line end"},
        {"seq 1 100000 | sed 's/^/x/'", SecretCommandResult::ok, "x1"},
        {"echo s3cret; exit 3", SecretCommandResult::failed, ""},
        {"kill -9 $$", SecretCommandResult::failed, ""},
        {"true", SecretCommandResult::no_output, ""},
        {"echo", SecretCommandResult::no_output, ""},
        {"head -c 200 /dev/zero | tr '\\0' y", SecretCommandResult::too_long, ""},
        {"test ! -t 0 && ! tty -s && echo no-terminal", SecretCommandResult::ok, "no-terminal"},
        {"echo x >&2; echo y", SecretCommandResult::ok, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        char out[64];
        // The filler and the length of 99 make a buffer or length that the call left untouched
        // show up as a mismatch.
        std::memset(out, 'z', sizeof out);
        size_t len = 99;
        EXPECT_EQ(plat::run_secret_command(c.command, 10000, out, sizeof out, &len), c.result);
        // For each result but ok the expected line is empty, so this also requires len to be 0.
        EXPECT_EQ(std::string(out, len), c.line);
        if (c.result != SecretCommandResult::ok) {
            EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '\0')) << "nothing left of it";
        }
    }
}

// A command that does not end is killed, with whatever it started.
TEST(SecretCommand, TimeLimitEndsAHangingCommand) {
    char out[64];
    size_t len = 0;
    // The line printed before the limit is not handed over. One sleep runs in the background and
    // one in the foreground.
    EXPECT_EQ(plat::run_secret_command("echo early; sleep 300 & sleep 300", 300, out, sizeof out, &len),
              SecretCommandResult::timed_out);
    EXPECT_EQ(len, 0u);
}

TEST(SecretMemory, BlockIsZeroedAndUsable) {
    // The flag is passed but not checked, so the test does not depend on whether the memory could
    // be locked.
    bool locked = false;
    char* p = (char*)plat::secret_block(100, &locked);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p, 100), std::string(100, '\0'));
    std::memcpy(p, "secret", 6);
    plat::clear_secret(p, 6);
    EXPECT_EQ(std::string(p, 6), std::string(6, '\0'));
    plat::secret_block_free(p, 100);
}

}  // namespace
