// The installed program: installed into a temporary prefix, run there as an
// unprivileged user with a home of its own; its answers to --help and
// --version through a pipe; the manual pages; the Debian package.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "e2e/harness.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Installed under share/harumo and copied by the program into the user's own directory. The tests
// compare the copies with the installed files byte for byte.
const char* const kSamples[] = {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL"};
// The user has to be in the password database: SetUp fails the test otherwise. Giving files to
// this user and switching to it both take root's rights.
const char* const kUser = "nobody";

// Tells a missing file from an empty one: nullopt against an empty string. Read in binary, since
// the key file holds Shift-JIS and CHAT.ENV is checked by its exact size.
std::optional<std::string> slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Null when there is no such user; SetUp asserts that before a test goes on, so the callers below
// use the result unchecked. The record is getpwnam's own storage, which a later lookup may
// overwrite: take the fields at once and do not keep the pointer.
const struct passwd* user() { return getpwnam(kUser); }

// As the user, with exactly the environment env.
Strings as_user(Strings argv) {
    const struct passwd* pw = user();
    // setpriv changes the ids and then executes argv directly, so no shell splits the words again
    // and the environment passes through unchanged. Without --clear-groups setpriv refuses to set
    // the group id alone, as the supplementary groups of the test would otherwise remain.
    Strings out{"setpriv", "--reuid=" + std::to_string(pw->pw_uid), "--regid=" + std::to_string(pw->pw_gid),
                "--clear-groups"};
    out.insert(out.end(), argv.begin(), argv.end());
    return out;
}

// The directory and those above it up to (not including) top, the user's.
void give_to_user(const std::string& top, const std::string& path) {
    // The end is found by length alone, so path must lie below top. With top "/tmp/d" and path
    // "/tmp/d/home/x" it changes x, then home, and stops at "/tmp/d", which is no longer than top.
    for (fs::path p = path; p.string().size() > top.size(); p = p.parent_path())
        if (chown(p.c_str(), user()->pw_uid, user()->pw_gid) != 0) ADD_FAILURE() << "cannot chown " << p;
}

// One install serves the whole suite, and each test gets a drive directory with a fresh home in
// it. Tests must therefore leave the prefix as they found it, while they may change the home
// freely.
class Installed : public ProgramTest {
protected:
    // Runs once, before the first test. What goes wrong is kept in problem_ and raised by SetUp,
    // so that each test of the suite reports the reason instead of running against a broken
    // install.
    static void SetUpTestSuite() {
        char dir[] = "/tmp/harumo-install-XXXXXX";
        if (!mkdtemp(dir)) {
            problem_ = "cannot make a temporary prefix";
            return;
        }
        // Set before the install is tried, so that a half-made prefix is removed as well.
        prefix_ = dir;
        // mkdtemp makes the directory with mode 0700; the unprivileged user could not reach
        // bin/harumo through it.
        chmod(dir, 0755);
        // Installs what the build directory already holds and builds nothing. The section check in
        // the lintian test relies on --strip.
        CommandResult r = run_command({"cmake", "--install", HARUMO_BUILD_DIR, "--prefix", prefix_, "--strip"},
                                      clean_environment(), std::chrono::seconds(60));
        if (!r.exited_ok()) problem_ = "cmake --install failed (" + describe_status(r.status) + "):\n" + r.out;
    }
    static void TearDownTestSuite() {
        // Empty when no directory could be made; there is nothing to remove then.
        if (!prefix_.empty()) fs::remove_all(prefix_);
    }

    void SetUp() override {
        // First, because the lines below need the drive directory. A failed ASSERT in here keeps
        // the test's body from running.
        ProgramTest::SetUp();
        ASSERT_TRUE(problem_.empty()) << problem_;
        ASSERT_NE(user(), nullptr) << "no user " << kUser;
        chmod(drive().dir().c_str(), 0755);  // the user reaches the home through it
        ASSERT_EQ(mkdir(home().c_str(), 0755), 0);
        // The home was made by the test's user; the program could not create .local in it
        // otherwise. The drive directory itself stays the test's.
        give_to_user(drive().dir(), home());
    }

    std::string home() { return drive().path("home"); }
    // Where the program keeps its files when HOME alone decides, with XDG_DATA_HOME and
    // HARUMO_HOME unset.
    std::string user_dir() { return home() + "/.local/share/harumo"; }
    // The "?" keeps two missing files from comparing equal: slurp of an absent copy is nullopt,
    // which differs from any string.
    std::string sample(const std::string& name) { return slurp(prefix_ + "/share/harumo/" + name).value_or("?"); }

    // Started at home, as a user would, unless told where.
    Launch installed(const std::string& home_dir = "", const std::string& start = "\"$HOME\"") {
        Launch how;
        how.line = LineKind::shared;
        how.installed_program = prefix_ + "/bin/harumo";
        how.user = kUser;
        // A Launch carries default settings unless told otherwise; without this reset the run
        // would not be a first start.
        how.env.reset();
        // The order matters: start is put in unquoted as shell text, and its default "$HOME" is
        // expanded only after the export, so cd goes to the new home. The home itself is quoted,
        // as it is a plain path.
        how.shell_setup = "export HOME=" + shell_quote(home_dir.empty() ? home() : home_dir) +
                          "; unset XDG_DATA_HOME HARUMO_HOME; cd " + start;
        return how;
    }

    // For commands run without the pane, where no shell_setup applies. Only an existing HOME entry
    // is replaced; none is added.
    Strings user_environment() {
        Strings env = clean_environment();
        for (std::string& e : env)
            if (e.rfind("HOME=", 0) == 0) e = "HOME=" + home();
        return env;
    }

    // Static because the install is made in SetUpTestSuite, before any test object exists.
    static std::string prefix_;
    static std::string problem_;
};

std::string Installed::prefix_;
std::string Installed::problem_;

TEST_F(Installed, FirstStartMakesTheUsersDirectoryWithTheSamplesAndTheSettingsStayThere) {
    ASSERT_TRUE(launch(installed()));
    ASSERT_TRUE(wait_started());
    struct stat st;
    ASSERT_EQ(stat(user_dir().c_str(), &st), 0) << "no " << user_dir();
    // The mask drops the file type and keeps the permissions with the setuid, setgid and sticky
    // bits, so the directory must be the user's alone.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, user()->pw_uid);
    for (const char* name : kSamples) EXPECT_EQ(slurp(user_dir() + "/" + name), sample(name)) << name;
    EXPECT_FALSE(fs::exists(user_dir() + "/CHAT.ENV")) << "the settings are written at the end";

    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    auto env = slurp(user_dir() + "/CHAT.ENV");
    ASSERT_TRUE(env) << "no CHAT.ENV in " << user_dir();
    EXPECT_EQ(env->size(), 512u);
    // The settings belong in the user's directory only, neither beside the program nor among the
    // shared samples.
    EXPECT_FALSE(fs::exists(prefix_ + "/bin/CHAT.ENV"));
    EXPECT_FALSE(fs::exists(prefix_ + "/share/harumo/CHAT.ENV"));
}

// Started in a directory the user may not write ("/"), with a home below a
// directory the user may pass through but not list, as /home often is.
TEST_F(Installed, StartsFromAnyDirectoryWithAHomeBelowAClosedDirectory) {
    const std::string closed = drive().path("closed");
    // Mode 0711 lets others pass through but not list.
    ASSERT_EQ(mkdir(closed.c_str(), 0711), 0);
    const std::string own_home = closed + "/a-rather-long-home";
    ASSERT_EQ(mkdir(own_home.c_str(), 0755), 0);
    // Stops below closed, which stays the test's. Were it given away too, the user could list it
    // as its owner and the case would be lost.
    give_to_user(closed, own_home);

    Launch how = installed(own_home, "/");
    how.shell_setup += "; unset HARUMO_DRIVE_C";  // drive C is the whole tree, as for any user
    ASSERT_TRUE(launch(how));
    ASSERT_TRUE(wait_started()) << "refused where it was started";
    ASSERT_TRUE(exit_through_menu());
    EXPECT_EQ(exit_status(), 0);
    // Spelled out because user_dir() goes by home(), which is not the home of this run.
    auto env = slurp(own_home + "/.local/share/harumo/CHAT.ENV");
    ASSERT_TRUE(env) << "no CHAT.ENV in the user's directory";
    EXPECT_EQ(env->size(), 512u);
}

TEST_F(Installed, TheUsersOwnKeyFileIsReadAndNeverReplaced) {
    // As the user left it after an earlier start: the label of F9 changed,
    // the help and selection files removed.
    fs::create_directories(user_dir());
    chmod(user_dir().c_str(), 0700);
    std::string keys = sample("CHAT3.KEY");
    // Both labels are four bytes of Shift-JIS, so the replacement moves nothing else in the file.
    // The screen is later checked for the same label in UTF-8.
    const std::string from = "F9   36  \x90\xdd\x92\xe8", to = "F9   36  \x8e\xa9\x95\xaa";  // 設定, 自分
    size_t at = keys.find(from);
    ASSERT_NE(at, std::string::npos) << "the sample key file has changed: fix the test";
    keys.replace(at, from.size(), to);
    ASSERT_TRUE(drive().write("home/.local/share/harumo/CHAT3.KEY", keys));
    // Hands over the file and then harumo, share and .local above it. The test created them all,
    // and a directory of mode 0700 would shut the user out.
    give_to_user(home(), user_dir() + "/CHAT3.KEY");

    ASSERT_TRUE(launch(installed()));
    ASSERT_TRUE(wait_started());
    EXPECT_TRUE(wait_text(24, 66, " 自分 ")) << "the user's key file is the one read";
    EXPECT_EQ(slurp(user_dir() + "/CHAT3.HLP"), sample("CHAT3.HLP")) << "a missing sample comes back";
    EXPECT_EQ(slurp(user_dir() + "/CHAT.SEL"), sample("CHAT.SEL"));
    ASSERT_TRUE(exit_through_menu());
    // Compared after the exit, so a rewrite at the start or at the end would both show.
    EXPECT_EQ(slurp(user_dir() + "/CHAT3.KEY"), keys);
    EXPECT_TRUE(fs::exists(user_dir() + "/CHAT.ENV"));
}

TEST_F(Installed, HelpAndVersionThroughAPipe) {
    CommandResult help = run_command(as_user({prefix_ + "/bin/harumo", "--help"}), user_environment());
    ASSERT_TRUE(help.exited_ok()) << describe_status(help.status) << "\n" << help.out;
    for (const char* text : {"/I n　　　　　初期化 n はポート番号 0～4\n", "/B0 　　　　　バックログ行数(最大799)\n",
                             "HARUMO_PORT<n>", "HARUMO_CODE<n>", "fd:N", "HARUMO_DRIVE_<L>", "HARUMO_HOME", "HARUMO_KITTY",
                             "HARUMO_MOUSE", "HARUMO_COLOURS", "HARUMO_SYNC", "HARUMO_LOCK_DIR", "NO_COLOR"})
        EXPECT_NE(help.out.find(text), std::string::npos) << text << " is not in:\n" << help.out;
    // The help names the directory the program would use and says in brackets that it is not there
    // yet.
    EXPECT_NE(help.out.find(user_dir() + " (まだ有りません"), std::string::npos) << help.out;
    EXPECT_FALSE(fs::exists(user_dir())) << "--help makes nothing";

    CommandResult version = run_command(as_user({prefix_ + "/bin/harumo", "--version"}), user_environment());
    EXPECT_TRUE(version.exited_ok()) << describe_status(version.status);
    // regex_match takes the whole output, so an extra line or a missing newline fails.
    EXPECT_TRUE(std::regex_match(version.out, std::regex("harumo [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << version.out;
    CommandResult host_version =
        run_command(as_user({prefix_ + "/bin/harumo-host", "--version"}), user_environment());
    EXPECT_TRUE(host_version.exited_ok()) << describe_status(host_version.status) << host_version.out;
    // From the first blank on the two must agree: "harumo 1.2.3" asks for "harumo-host 1.2.3",
    // newline included.
    EXPECT_EQ(host_version.out, "harumo-host" + version.out.substr(version.out.find(' '))) << "the same version";

    // In a Japanese locale of another encoding the text comes in that one.
    const std::string locales = drive().path("locale");
    fs::create_directories(locales);
    // The slash in the name makes localedef write to that directory instead of the system's locale
    // archive; LOCPATH then leads the C library there.
    CommandResult made = run_command({"localedef", "-i", "ja_JP", "-f", "EUC-JP", locales + "/ja_JP.EUC-JP"},
                                     clean_environment(), std::chrono::seconds(60));
    ASSERT_TRUE(made.exited_ok()) << "localedef: " << made.out;
    Strings env = user_environment();
    for (std::string& e : env)
        if (e.rfind("LC_ALL=", 0) == 0) e = "LC_ALL=ja_JP.EUC-JP";
    env.push_back("LOCPATH=" + locales);
    CommandResult euc = run_command({prefix_ + "/bin/harumo", "--help"}, env);
    EXPECT_TRUE(euc.exited_ok()) << describe_status(euc.status);
    EXPECT_NE(euc.out.find("\xBD\xE9\xB4\xFC\xB2\xBD"), std::string::npos) << "初期化 in EUC-JP";
    EXPECT_EQ(euc.out.find("初期化"), std::string::npos) << "not in UTF-8";
}

TEST_F(Installed, ManualPagesFormatWithoutWarnings) {
    for (const char* page : {"harumo.1", "harumo-host.1"}) {
        const std::string path = prefix_ + "/share/man/man1/" + page + ".gz";
        ASSERT_TRUE(fs::exists(path)) << path;
        // With -z groff prints no page and -ww turns on every warning, so whatever is in out is a
        // complaint. The second "sh" becomes $0 and the path $1, which spares quoting it inside
        // the script.
        CommandResult groff =
            run_command({"sh", "-c", "gzip -dc \"$1\" | groff -man -ww -z", "sh", path}, clean_environment());
        EXPECT_TRUE(groff.exited_ok() && groff.out.empty()) << page << ": " << groff.out;
        CommandResult warnings =
            run_command({"sh", "-c", "man --warnings -l \"$1\" >/dev/null", "sh", path}, clean_environment());
        EXPECT_TRUE(warnings.exited_ok() && warnings.out.empty()) << page << ": " << warnings.out;
        Strings env = clean_environment();
        // A fixed width, so that the layout does not depend on where the test runs.
        env.push_back("MANWIDTH=80");
        CommandResult shown = run_command({"man", "-l", path}, env);
        for (const char* section : {"SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(shown.out.find(section), std::string::npos) << page << " has no " << section;
    }
    CommandResult shown = run_command({"man", "-l", prefix_ + "/share/man/man1/harumo.1.gz"}, clean_environment());
    for (const char* text : {"ENVIRONMENT", "FILES", "KEYS", "HARUMO_HOME", ".local/share/harumo", "harumo-host"})
        EXPECT_NE(shown.out.find(text), std::string::npos) << "harumo(1) has no " << text;
}

// The Debian package made from the build, in out; empty (with a failure)
// when cpack fails.
std::string make_package(const std::string& out) {
    CommandResult made = run_command(
        {"cpack", "-G", "DEB", "-B", out, "--config", std::string(HARUMO_BUILD_DIR) + "/CPackConfig.cmake"},
        clean_environment(), std::chrono::seconds(120));
    // EXPECT, since ASSERT cannot be used in a function that returns a value; the search below
    // then decides the result.
    EXPECT_TRUE(made.exited_ok()) << made.out;
    // With ec a missing directory gives an empty listing instead of an exception, and the failure
    // below is reported.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
        if (e.path().extension() == ".deb") return e.path();
    ADD_FAILURE() << "no package made: " << made.out;
    return "";
}

// The section names of an ELF file, one a line, as readelf lists them.
std::string sections(const std::string& file) {
    return run_command({"readelf", "-S", "-W", file}, clean_environment()).out;
}

TEST_F(Installed, TheDebianPackageHoldsTheInstalledLayout) {
    const std::string deb = make_package(drive().path("package"));
    ASSERT_FALSE(deb.empty());
    CommandResult list = run_command({"dpkg-deb", "-c", deb}, clean_environment());
    ASSERT_TRUE(list.exited_ok()) << list.out;
    // The newline ties each name to the end of its line in the listing: "./usr/bin/harumo" alone
    // would also be found in "./usr/bin/harumo-host".
    for (const char* file : {"./usr/bin/harumo\n", "./usr/bin/harumo-host\n", "./usr/share/harumo/CHAT3.KEY\n",
                             "./usr/share/harumo/CHAT3.HLP\n", "./usr/share/harumo/CHAT.SEL\n",
                             "./usr/share/man/man1/harumo.1.gz\n", "./usr/share/man/man1/harumo-host.1.gz\n",
                             "./usr/share/doc/harumo/copyright\n", "./usr/share/doc/harumo/changelog.gz\n"})
        EXPECT_NE(list.out.find(file), std::string::npos) << file << " is not in:\n" << list.out;
    CommandResult depends = run_command({"dpkg-deb", "-f", deb, "Depends"}, clean_environment());
    EXPECT_NE(depends.out.find("libc6"), std::string::npos) << depends.out;
}

// lintian finds nothing to warn of in the package, also among its pedantic
// and informational tags on hardening and leftover sections; the programs
// of a stripped install are as bare as those of the package.
TEST_F(Installed, TheDebianPackageIsLintianClean) {
    // A copy in the build directory goes before the one on the PATH.
    std::string lintian = std::string(HARUMO_BUILD_DIR) + "/lintian/lintian";
    if (!fs::exists(lintian)) lintian = "lintian";
    CommandResult version = run_command({lintian, "--version"}, clean_environment(), std::chrono::seconds(60));
    ASSERT_TRUE(version.exited_ok()) << "no lintian (scripts/deps.sh's harumo_need_lintian provides it): "
                                     << version.out;
    const std::string deb = make_package(drive().path("package"));
    ASSERT_FALSE(deb.empty());
    CommandResult r = run_command({lintian, "--pedantic", "--info", "--no-tag-display-limit", deb},
                                  clean_environment(), std::chrono::seconds(120));
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const bool error_or_warning = line.rfind("E: ", 0) == 0 || line.rfind("W: ", 0) == 0;
        // Informational lines count only when they concern hardening or unneeded sections; other
        // "I: " lines pass. Pedantic ones, "P: " at the start of the line, all count.
        const bool ours = line.find("hardening-") != std::string::npos ||
                          line.find("binary-has-unneeded-section") != std::string::npos ||
                          line.find("P: ") == 0;
        EXPECT_FALSE(error_or_warning || ours) << line;
    }
    EXPECT_TRUE(r.exited_ok()) << r.out;

    for (const char* program : {"/bin/harumo", "/bin/harumo-host"}) {
        const std::string list = sections(prefix_ + program);
        // Shows that readelf listed the program at all; an empty listing would pass every check
        // for absence below.
        ASSERT_NE(list.find(".text"), std::string::npos) << program << ": " << list;
        // The blanks on both sides match whole names, so " .note " does not hit a section such as
        // .note.gnu.build-id.
        for (const char* section : {" .symtab ", " .comment ", " .debug_info ", " .note "})
            EXPECT_EQ(list.find(section), std::string::npos) << program << " keeps" << section;
    }
}

// A fresh build directory in which only the programs were built, as
// scripts/run.sh builds them: the install into a DESTDIR and the package
// both hold the manual pages and the changelog, and the install does not
// stop half-way. (A debug build, the quickest to make; what is generated
// for the install is the same in every build type.)
TEST(InstallAfterRunScript, ProgramsAloneInstallAndPackageWhole) {
    char dir[] = "/tmp/harumo-fresh-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string top = dir, build = top + "/build", dest = top + "/dest";
    const Strings env = clean_environment();
    CommandResult configured = run_command(
        {"cmake", "-S", HARUMO_SOURCE_DIR, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug"}, env,
        std::chrono::seconds(120));
    ASSERT_TRUE(configured.exited_ok()) << configured.out;
    CommandResult built = run_command({"cmake", "--build", build, "-j", "4", "--target", "harumo", "harumo-host"},
                                      env, std::chrono::seconds(280));
    ASSERT_TRUE(built.exited_ok()) << built.out;

    Strings install_env = env;
    // DESTDIR is put before the prefix, so /usr/bin/harumo lands in dest/usr/bin/harumo and the
    // system's own /usr is untouched.
    install_env.push_back("DESTDIR=" + dest);
    CommandResult installed =
        run_command({"cmake", "--install", build, "--prefix", "/usr", "--strip"}, install_env, std::chrono::seconds(60));
    EXPECT_TRUE(installed.exited_ok()) << installed.out;
    for (const char* file : {"/usr/bin/harumo", "/usr/bin/harumo-host", "/usr/share/man/man1/harumo.1.gz",
                             "/usr/share/man/man1/harumo-host.1.gz", "/usr/share/doc/harumo/changelog.gz"})
        EXPECT_TRUE(fs::exists(dest + file)) << file << " not installed:\n" << installed.out;

    CommandResult packed = run_command({"cpack", "-G", "DEB", "-B", top + "/package", "--config",
                                        build + "/CPackConfig.cmake"},
                                       env, std::chrono::seconds(120));
    EXPECT_TRUE(packed.exited_ok()) << packed.out;
    std::string deb;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(top + "/package", ec))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty()) << packed.out;
    CommandResult list = run_command({"dpkg-deb", "-c", deb}, env);
    for (const char* file : {"./usr/share/man/man1/harumo.1.gz\n", "./usr/share/man/man1/harumo-host.1.gz\n",
                             "./usr/share/doc/harumo/changelog.gz\n"})
        EXPECT_NE(list.out.find(file), std::string::npos) << file << " is not in:\n" << list.out;
    // After a failure the tree stays for inspection; a failed ASSERT above returns before this
    // line and keeps it too.
    if (!HasFailure()) fs::remove_all(top);
}

}  // namespace
}  // namespace e2e
