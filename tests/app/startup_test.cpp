#include "app/startup.h"

#include <gtest/gtest.h>

#include "app/environment.h"
#include "chat/line.h"
#include "platform/terminal/keyboard.h"
#include "screen/editor.h"
#include "support/sim_fixture.h"

namespace {

class StartupTest : public SimTest {
protected:
    void write_key_file(const std::string& utf8) { sim::write_file("C:\\HARUMO\\CHAT3.KEY", sj(utf8)); }
    // The screen as it stood the first time the program had nothing to do.
    std::string first_idle_screen;
    void capture_first_idle(std::function<void()> then) {
        sim::on_idle([this, then, done = false]() mutable {
            if (done) return false;
            done = true;
            first_idle_screen = sim::dump();
            then();
            return true;
        });
    }
};

TEST_F(StartupTest, MissingKeyFileAbortsAfterTheScreenIsReleasedAndSavesTheRecord) {
    // a readable record from an earlier run
    EnvironmentRecord earlier;
    earlier.delimiter_index = 2;
    earlier.backlog_lines = 300;
    earlier.reserved_word_b = 0x1234;
    uint8_t image[ENVIRONMENT_SIZE];
    encode_environment(earlier, image);
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string((char*)image, ENVIRONMENT_SIZE));
    int code = run_program();
    EXPECT_EQ(code, 1);
    EXPECT_EQ(u8(sim::console()), "キー定義ファイルが有りません。\r\n\a");
    EXPECT_FALSE(sim::console_written_while_held());
    EXPECT_TRUE(sim::screen_released());
    bool found = false;
    std::string env = sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
    EXPECT_TRUE(found) << "the abort path runs the shut-down, which saves the record";
    ASSERT_EQ(env.size(), 512u);
    EXPECT_EQ(env, std::string((char*)image, ENVIRONMENT_SIZE)) << "read and written back unchanged";
}

TEST_F(StartupTest, AbortBeforeTheDefaultsWritesNoZeroRecord) {
    // No CHAT.ENV: the record waits for its defaults when the key file is
    // found missing, and a record of zeros would spoil the next start.
    EXPECT_EQ(run_program(), 1);
    bool found = true;
    sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
    EXPECT_FALSE(found);
}

TEST_F(StartupTest, StartShowsThePromptAndTheStoreSizeThenSendsTypedLines) {
    write_key_file("F10 45 終了\r\n^M 5\r\n");
    // The line is typed when the program first waits; it is stopped from
    // outside once the line is done with.
    int idles = 0;
    sim::on_idle([&] {
        if (++idles == 1) {
            first_idle_screen = sim::dump();
            sim::type("hello");
            sim::push_key(0x0D);
        } else if (idles == 2) {
            sim::request_stop();
        } else {
            return false;
        }
        return true;
    });
    sim::set_idle_limit_ms(30000);
    int code = run_program();
    EXPECT_EQ(code, 0);
    EXPECT_NE(first_idle_screen.find("22|入力＞"), std::string::npos) << first_idle_screen;
    // The line in use beside the store's size: port 0's device when nothing names another.
    EXPECT_NE(first_idle_screen.find("21|backscroll = 200    回線 /dev/ttyS0"), std::string::npos) << first_idle_screen;
    EXPECT_EQ(sim::console(), "");
    EXPECT_EQ(sim::sent(), "hello\r") << "the typed line reached the line";
    std::string env = sim::read_file("C:\\HARUMO\\CHAT.ENV");
    ASSERT_EQ(env.size(), 512u);
    // No CHAT.ENV before: the defaults were written, the pattern chosen.
    EnvironmentRecord saved;
    decode_environment((const uint8_t*)env.data(), saved);
    EXPECT_EQ(saved.port, 0);
    EXPECT_EQ(saved.backlog_lines, 200);
    EXPECT_EQ(saved.delimiter_index, 2);
    EXPECT_EQ(u8(saved.handle_delimiters.view()), "(,) [::] ～<>");
    EXPECT_EQ(saved.active_delimiter.view(), "[::]");
    EXPECT_EQ(saved.log_path.view(), "C:\\HARUMO\\");
    EXPECT_EQ(saved.selection_file.view(), "C:\\HARUMO\\CHAT.SEL");
    EXPECT_EQ(saved.time_options, 3);
    EXPECT_EQ(saved.echo_mode, 1);
}

TEST_F(StartupTest, AnOutsideStopEndsThroughTheShutDown) {
    write_key_file("F10 45\r\n");
    capture_first_idle([] { sim::request_stop(); });
    EXPECT_EQ(run_program(), 0);
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.ENV").size(), 512u);
    EXPECT_TRUE(sim::screen_released());
    // the shut-down leaves a cleared screen
    for (int r = 1; r <= 24; ++r) EXPECT_EQ(sim::row_utf8(r), std::string(80, ' ')) << r;
}

TEST_F(StartupTest, AbortBeforeTheRecordIsLoadedLeavesChatEnvUntouched) {
    sim::write_file("C:\\HARUMO\\CHAT.ENV", std::string(512, '\0'));
    environment_state.env_dir.set("C:\\HARUMO\\");
    EXPECT_THROW(abort_with_message("boom"), ProgramEnd);
    EXPECT_EQ(sim::console(), "boom\r\n\a");
    EXPECT_EQ(sim::read_file("C:\\HARUMO\\CHAT.ENV"), std::string(512, '\0'));
}

}  // namespace
