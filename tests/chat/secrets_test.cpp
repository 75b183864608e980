// The store of secrets: locked memory, cleared on reset, commands that give
// a secret or fail with a notice, and lines built with secrets.
#include "chat/secrets.h"

#include "platform/process/sim/sim_secrets.h"
#include "support/sim_fixture.h"

namespace {

using plat::SecretCommandResult;

class SecretsTest : public SimTest {};

TEST_F(SecretsTest, KeptInLockedMemoryAndClearedOnReset) {
    EXPECT_EQ(sim::secret_blocks_held(), 0) << "no block before a secret";
    ASSERT_TRUE(store_secret("bbs", "hunter2"));
    EXPECT_EQ(secret_value("bbs"), "hunter2");
    EXPECT_EQ(sim::secret_blocks_locked(), 1);
    const char* inside = secret_value("bbs").data();
    // The view is given the size of the whole SecretBlock, so the search does not stop at a zero
    // byte ahead of the value.
    const std::string_view block((const char*)secret_store.block, sizeof(SecretBlock));
    EXPECT_NE(block.find("hunter2"), std::string_view::npos);
    EXPECT_GE(inside, (const char*)secret_store.block) << "the value lives in the block";
    // Both inside and block point into memory that this call gives back, so neither may be read
    // below. What was in the block at that moment is asked of the sim instead.
    secrets_reset();
    EXPECT_EQ(sim::secret_blocks_held(), 0);
    EXPECT_TRUE(sim::secret_blocks_cleared()) << "cleared before it was given back";
    EXPECT_FALSE(secret_known("bbs"));
}

TEST_F(SecretsTest, StoreRefusesWhatItCannotKeep) {
    struct Case {
        const char* name;
        std::string value;
        bool kept;
    };
    // The length limit is tried on both sides: SECRET_MAX bytes are kept, one more is refused. The
    // last name uses just the kinds of character that "Mux_2" shows to be accepted, so its 17
    // bytes are what gets it refused.
    const Case cases[] = {
        {"bbs", "pw", true},
        {"Mux_2", std::string(SECRET_MAX, 'x'), true},
        {"bbs", std::string(SECRET_MAX + 1, 'x'), false},
        {"bbs", "", false},
        {"", "pw", false},
        {"bad-name", "pw", false},
        {"a_name_of_17_byte", "pw", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The name bbs occurs in three rows. Without the reset it would still be known from the
        // first row, and the refused rows would fail on secret_known.
        secrets_reset();
        EXPECT_EQ(store_secret(c.name, c.value), c.kept);
        EXPECT_EQ(secret_known(c.name), c.kept);
    }
    secrets_reset();
    // Fills every place with the names s0, s1 and so on. The s3 replaced below is one of them, so
    // SECRET_COUNT has to be at least 4.
    for (int i = 0; i < SECRET_COUNT; ++i) EXPECT_TRUE(store_secret("s" + std::to_string(i), "v"));
    EXPECT_FALSE(store_secret("one_more", "v")) << "the store is full";
    // Replacing needs no free place, so it works while a new name is refused.
    EXPECT_TRUE(store_secret("s3", "again")) << "a known name is replaced";
    EXPECT_EQ(secret_value("s3"), "again");
}

// A command names the secret; what it does decides between the secret and
// a notice that says how it failed, never what it printed.
TEST_F(SecretsTest, TakenFromItsCommand) {
    struct Case {
        const char* what;
        SecretCommandResult result;
        std::string output;
        SecretFetch kind;
        const char* notice;  // UTF-8, empty for none
    };
    // In the first row the value ends before "\r\n", so the carriage return is dropped too and the
    // second line is ignored. The status row prints a usable secret and still fails: the result is
    // judged before the output.
    const Case cases[] = {
        {"first line", SecretCommandResult::ok, "s3cret\r\nsecond line\n", SecretFetch::taken, ""},
        {"empty first line", SecretCommandResult::ok, "\nlater\n", SecretFetch::failed,
         "パスワード(bbs)のコマンドが何も出しません"},
        {"status", SecretCommandResult::failed, "s3cret\n", SecretFetch::failed, "パスワード(bbs)のコマンドが失敗しました"},
        {"time limit", SecretCommandResult::timed_out, "", SecretFetch::failed,
         "パスワード(bbs)のコマンドが終わりません"},
        {"not started", SecretCommandResult::not_run, "", SecretFetch::failed,
         "パスワード(bbs)のコマンドを起動できません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        secrets_reset();
        // The store and the simulated commands are separate states, and both start afresh for each
        // row. This has to come before the setting and the command are put in place.
        sim::reset_secrets();
        sim::set_env("HARUMO_SECRET_bbs", "pass show bbs");
        // The command is registered under the same text that the setting holds, which is how the
        // fetch finds its result.
        sim::set_secret_command("pass show bbs", {c.result, c.output});
        const SecretFetchResult r = fetch_secret("bbs");
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(u8(r.notice), c.notice);
        // This matters most in the status row, where the command did print s3cret and the notice
        // must not repeat it.
        EXPECT_EQ(r.notice.find("s3cret"), std::string::npos);
        EXPECT_EQ(secret_known("bbs"), c.kind == SecretFetch::taken);
        if (c.kind == SecretFetch::taken) {
            EXPECT_EQ(secret_value("bbs"), "s3cret");
        }
        // The constant is in seconds and the sim reports milliseconds. The limit is expected in
        // every row, even where the command did not start.
        EXPECT_EQ(sim::last_secret_command_timeout(), SECRET_COMMAND_SECONDS * 1000);
    }
    secrets_reset();
    // Also empties the list of commands run, so that the check below speaks of this last fetch
    // alone.
    sim::reset_secrets();
    EXPECT_EQ(fetch_secret("other").kind, SecretFetch::no_command) << "no setting: the user is asked";
    EXPECT_TRUE(sim::secret_commands_run().empty());
}

TEST_F(SecretsTest, LinesBuiltWithSecrets) {
    ASSERT_TRUE(store_secret("mux", "pw1"));
    ASSERT_TRUE(store_secret("b", "Q"));
    struct Case {
        const char* pattern;
        bool built;
        const char* line;
    };
    // A doubled brace stands for one literal brace, and a closing brace with no opening one is
    // copied as it is: "{{mux} {b}" gives "{mux} Q". An unknown name or a missing closing brace
    // fails the whole line.
    const Case cases[] = {
        {"connect taro {mux}", true, "connect taro pw1"},
        {"{mux}", true, "pw1"},
        {"{b}{mux}{b}", true, "Qpw1Q"},
        {"{{mux} {b}", true, "{mux} Q"},
        {"connect {nobody}", false, ""},
        {"connect {mux", false, ""},
        {"x{mux}", true, "xpw1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(build_secret_line(c.pattern), c.built);
        // A failed build must also drop the line before it: "{mux} Q" from the fourth row may not
        // remain when "connect {nobody}" fails.
        EXPECT_EQ(secret_line(), c.line);
    }
    ASSERT_TRUE(build_secret_line("connect taro {mux}"));
    clear_secret_line();
    EXPECT_EQ(secret_line(), "");
    // Looks through the whole line buffer, because secret_line() being empty would not show
    // whether the bytes themselves were wiped.
    const std::string_view line(secret_store.block->line, sizeof secret_store.block->line);
    EXPECT_EQ(line.find("pw1"), std::string_view::npos) << "the sent line leaves nothing behind";
    // The name b is known and its value is one byte, so the line would come to SECRET_LINE_MAX + 1
    // and length is the one reason to refuse it.
    EXPECT_FALSE(build_secret_line(std::string(SECRET_LINE_MAX, 'x') + "{b}")) << "too long";
}

TEST_F(SecretsTest, PromptAndSettingNameTheSecret) {
    EXPECT_EQ(u8(secret_prompt_text("bbs")), "パスワード(bbs)＞");
    EXPECT_EQ(secret_command_setting("bbs"), "HARUMO_SECRET_bbs");
}

}  // namespace
