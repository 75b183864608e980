// The program's directory for this user: beside the executable where it
// was built, the user's own once installed; made with copies of the samples
// that never replace the user's files. And text for the locale's encoding.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/text/cp932.h"
#include "platform/terminal/posix/locale_text.h"
#include "platform/files/posix/program_home.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing copy shows up as a mismatch
// in the comparison.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when spit returns. Old contents are replaced, and the directory has to exist already.
void spit(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// P/bin for the executable and P/share/harumo with the three samples.
class ProgramHome : public ::testing::Test {
protected:
    // Each test gets a fresh tree. Each sample holds its own name, so a copy made under the wrong
    // name would be noticed.
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/harumo-home-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root = dir;
        fs::create_directories(root + "/P/bin");
        fs::create_directories(samples());
        for (const char* name : {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL"})
            spit(samples() + "/" + name, std::string("sample ") + name);
    }
    void TearDown() override { fs::remove_all(root); }
    std::string bin() const { return root + "/P/bin"; }
    std::string samples() const { return root + "/P/share/harumo"; }
    // Variables come from the map alone, and one that is not in it reads as empty, so the real
    // environment of the test run has no influence. The map is taken by value because operator[]
    // needs it non-const.
    plat::ProgramHome choose(const std::string& exe_dir, std::map<std::string, std::string> env) {
        return px::choose_program_home(
            exe_dir, [&](const char* name) { return env.count(name) ? env[name] : std::string(); }, "/cwd");
    }
    std::string root;
};

TEST_F(ProgramHome, SampleDirectoryIsShareHarumoBesideBin) {
    // The last component gives way to share/harumo. A trailing slash does not count as a
    // component, and for "/bin" the parent is the root, which must not yield a double slash.
    EXPECT_EQ(px::sample_dir("/usr/bin"), "/usr/share/harumo");
    EXPECT_EQ(px::sample_dir("/opt/h/bin/"), "/opt/h/share/harumo");
    EXPECT_EQ(px::sample_dir("/bin"), "/share/harumo");
}

TEST_F(ProgramHome, TheUsersOwnDirectoryOnceInstalled) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::string dir;  // empty: the executable's directory
    };
    // Lower-ranking variables stay set beside the one that should win, so a wrong order gives a
    // wrong directory. The trailing slashes of "/h/own//" must be gone from the result.
    const Case cases[] = {
        {"HARUMO_HOME first", {{"HARUMO_HOME", "/h/own//"}, {"XDG_DATA_HOME", "/x"}, {"HOME", "/home/u"}}, "/h/own"},
        {"a relative HARUMO_HOME from the current directory", {{"HARUMO_HOME", "rel"}, {"HOME", "/home/u"}}, "/cwd/rel"},
        {"then XDG_DATA_HOME", {{"XDG_DATA_HOME", "/x/data"}, {"HOME", "/home/u"}}, "/x/data/harumo"},
        {"a relative XDG_DATA_HOME does not count", {{"XDG_DATA_HOME", "data"}, {"HOME", "/home/u"}},
         "/home/u/.local/share/harumo"},
        {"then the home directory", {{"HOME", "/home/u"}}, "/home/u/.local/share/harumo"},
        {"no home at all: beside the executable", {}, ""},
    };
    for (const Case& c : cases) {
        // The fixture has samples installed but no key file in bin, which is what makes this count
        // as an installed program.
        plat::ProgramHome h = choose(bin(), c.env);
        if (c.dir.empty()) {
            EXPECT_FALSE(h.per_user) << c.what;
            EXPECT_EQ(h.dir, bin()) << c.what;
        } else {
            EXPECT_TRUE(h.per_user) << c.what;
            EXPECT_EQ(h.dir, c.dir) << c.what;
            EXPECT_FALSE(h.exists) << c.what;
        }
    }
}

TEST_F(ProgramHome, BesideTheExecutableWhereItWasBuilt) {
    // Both variables are set, so only what lies on the disk can turn the choice towards the
    // executable's directory.
    const std::map<std::string, std::string> env{{"HARUMO_HOME", "/h/own"}, {"HOME", "/home/u"}};
    spit(bin() + "/CHAT3.KEY", "mine");
    plat::ProgramHome h = choose(bin(), env);
    EXPECT_FALSE(h.per_user) << "the key file beside the executable";
    EXPECT_EQ(h.dir, bin());
    EXPECT_TRUE(h.exists);

    fs::create_directories(root + "/Q/bin");
    // Q has a bin but no share/harumo beside it, and no key file either.
    h = choose(root + "/Q/bin", env);
    EXPECT_FALSE(h.per_user) << "no samples installed beside it: as before";
    EXPECT_EQ(h.dir, root + "/Q/bin");
}

TEST_F(ProgramHome, FirstStartMakesThePrivateDirectoryWithTheSamples) {
    const std::string dir = root + "/home/.local/share/harumo";
    std::string why;
    // Nothing below root/home exists yet, so the parents have to be made along with the directory
    // itself.
    ASSERT_TRUE(px::prepare_program_home(dir, samples(), &why)) << why;
    for (const std::string& d : {dir, root + "/home/.local", root + "/home"}) {
        struct stat st;
        ASSERT_EQ(stat(d.c_str(), &st), 0) << d;
        // The parents made on the way must be as private as the last directory.
        EXPECT_EQ(st.st_mode & 07777, 0700u) << d;
    }
    for (const char* name : {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL"})
        EXPECT_EQ(slurp(dir + "/" + name), std::string("sample ") + name);
    // The distance between the iterators is the number of entries: the three samples and no
    // temporary file.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3) << "no copy left half made";
}

TEST_F(ProgramHome, TheUsersFilesAreNeverReplaced) {
    const std::string dir = root + "/own";
    fs::create_directories(dir);
    // Set explicitly because the mode create_directories leaves depends on the umask.
    chmod(dir.c_str(), 0755);
    spit(dir + "/CHAT3.KEY", "my keys");
    // A check that follows links would take this name for missing, since the target does not
    // exist.
    fs::create_symlink("/nowhere/CHAT.SEL", dir + "/CHAT.SEL");
    ASSERT_TRUE(px::prepare_program_home(dir, samples(), nullptr));
    EXPECT_EQ(slurp(dir + "/CHAT3.KEY"), "my keys");
    EXPECT_TRUE(fs::is_symlink(dir + "/CHAT.SEL")) << "a link of the user's stays, even one that leads nowhere";
    EXPECT_EQ(slurp(dir + "/CHAT3.HLP"), "sample CHAT3.HLP") << "the missing one is copied";
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << "an existing directory keeps its permissions";
}

TEST_F(ProgramHome, ADirectoryThatCannotBeMadeIsReported) {
    // A regular file stands where a parent directory is needed, which fails for the superuser too,
    // unlike a directory without write permission.
    spit(root + "/file", "x");
    std::string why;
    EXPECT_FALSE(px::prepare_program_home(root + "/file/harumo", samples(), &why));
    EXPECT_NE(why.find(root + "/file"), std::string::npos) << why;
}

TEST(LocaleText, TheProgramsTextInTheLocalesCharacterSet) {
    const std::string sjis = cp932::from_utf8("0～4 初期化");
    struct Case {
        const char* codeset;
        std::string bytes;
    };
    // The EUC-JP literal is split before the "4" because a hex escape would otherwise take that
    // digit in. The last case puts one question mark for each character and not for each byte: the
    // 11 bytes of input are 7 characters, 4 of them without a Latin-1 form.
    const Case cases[] = {
        {"UTF-8", "0～4 初期化"},
        {"utf8", "0～4 初期化"},
        {"ANSI_X3.4-1968", "0～4 初期化"},  // the C locale: no Japanese at all, UTF-8 as the terminal speaks
        {"SHIFT_JIS", sjis},
        {"CP932", sjis},
        {"EUC-JP", "0\xA1\xC1" "4 \xBD\xE9\xB4\xFC\xB2\xBD"},
        {"ISO-8859-1", "0?4 ???"},
    };
    for (const Case& c : cases) EXPECT_EQ(px::for_codeset(sjis, c.codeset), c.bytes) << c.codeset;
}

}  // namespace
