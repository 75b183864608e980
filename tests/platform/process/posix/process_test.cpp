// The process: the command tail in its DOS form and commands run through
// the command processor.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/terminal/session.h"

namespace {

// The tail leaves out argv[0] and joins the rest with one blank before each: /I, 3 and /Hこんにちは
// give " /I 3 /H..." with the Japanese turned from UTF-8 into CP932.
TEST(Process, CommandTailIsTheArgumentsWithALeadingBlankInShiftJis) {
    char a0[] = "harumo", a1[] = "/I", a2[] = "3", a3[] = "/Hこんにちは";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    plat::init(4, argv);
    EXPECT_EQ(dos::command_tail(), " /I 3 /H" + cp932::from_utf8("こんにちは"));

    std::string long_arg(120, 'x');
    char* argv2[] = {a0, long_arg.data(), nullptr};
    plat::init(2, argv2);
    // One leading blank and 120 letters make 121 bytes.
    EXPECT_EQ(dos::command_tail().size(), 121u) << "a long tail is returned whole";

    char* argv3[] = {a0, nullptr};
    plat::init(1, argv3);
    // Without arguments there is no leading blank either.
    EXPECT_EQ(dos::command_tail(), "");
}

TEST(Process, ProgramPathIsADosPath) {
    std::string p = dos::program_path();
    // An assertion that ends the test, because p[1] and p[2] are read next; the shortest path that
    // passes is a bare root such as C:\.
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[1], ':');
    EXPECT_EQ(p[2], '\\');
    EXPECT_EQ(p.find('/'), std::string::npos);
}

TEST(Process, CommandsRunThroughTheCommandProcessor) {
    // An inherited COMSPEC must not decide which processor runs the first commands.
    unsetenv("COMSPEC");
    EXPECT_EQ(dos::run_command("exit 3"), 3);
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char dir[] = "/tmp/harumo-cmd-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/out";
    EXPECT_EQ(dos::run_command("echo " + cp932::from_utf8("日本語") + " > " + file), 0);
    FILE* f = fopen(file.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
    fclose(f);
    EXPECT_EQ(std::string(buf), "日本語\n") << "the command line reaches the shell in the terminal's encoding";

    setenv("COMSPEC", "C:\\COMMAND.COM", 1);  // a DOS-style value: the shell is used
    EXPECT_EQ(dos::run_command("exit 4"), 4);
    unsetenv("COMSPEC");
    std::string cmd = std::string("rm -rf ") + dir;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
