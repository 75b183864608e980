// The set-up scripts' detection: on a machine that has everything they
// call no package tool at all, and for what is missing they install only
// that, never upgrading anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "e2e/drive_dir.h"
#include "e2e/process.h"

#ifndef HARUMO_SOURCE_DIR
#error "HARUMO_SOURCE_DIR must name the source directory"
#endif

namespace e2e {
namespace {

// What every stand-in package tool does: note its arguments, succeed.
const char kRecorder[] = "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"$CALLS\"\nexit 0\n";

// A directory put first on the PATH, holding the stand-ins.
class StandIns {
public:
    StandIns() {
        add("apt-get", kRecorder);
        add("apt", kRecorder);
        add("dpkg-reconfigure", kRecorder);
        // A stand-in sudo runs the command, so that the recorder sees it.
        add("sudo", "#!/bin/sh\nexec \"$@\"\n");
    }
    void add(const std::string& name, const std::string& script) {
        dir_.write(name, script);
        chmod(dir_.path(name).c_str(), 0755);
    }
    // Hides a command of the machine's PATH behind one that is not there:
    // the PATH becomes the stand-ins plus links to the tools kept.
    void keep_only(const Strings& tools) {
        restricted_ = true;
        for (const std::string& t : tools) {
            CommandResult r = run_command({"sh", "-c", "command -v " + t}, clean_environment());
            std::string p = r.out;
            while (!p.empty() && (p.back() == '\n' || p.back() == ' ')) p.pop_back();
            if (!p.empty() && symlink(p.c_str(), dir_.path(t).c_str()) != 0) ADD_FAILURE() << "cannot link " << t;
        }
    }
    // Runs the detection of the given groups; the calls of package tools
    // come back one a line.
    std::string detect(const std::string& groups, CommandResult* result = nullptr) {
        dir_.remove("calls");
        Strings env = clean_environment();
        for (std::string& e : env)
            if (e.rfind("PATH=", 0) == 0) e = "PATH=" + dir_.dir() + (restricted_ ? "" : ":" + e.substr(5));
        env.push_back("CALLS=" + dir_.path("calls"));
        const std::string script = std::string("source ") + HARUMO_SOURCE_DIR + "/scripts/deps.sh && harumo_need_packages " + groups;
        CommandResult r = run_command({"/bin/bash", "-c", script}, env, std::chrono::seconds(60));
        if (result) *result = r;
        return dir_.read("calls").value_or("");
    }

    const std::string& dir() const { return dir_.dir(); }
    std::string path(const std::string& name) const { return dir_.path(name); }
    std::string calls() const { return dir_.read("calls").value_or(""); }

private:
    DriveDir dir_;
    bool restricted_ = false;
};

TEST(SetupScripts, CallNoPackageToolWhenEverythingIsThere) {
    StandIns s;
    // Run it many times: a test that raced with its own pipe failed only
    // now and then.
    for (int i = 0; i < 20; ++i) {
        CommandResult r;
        EXPECT_EQ(s.detect("build test", &r), "") << "run " << i << " output: " << r.out;
        EXPECT_TRUE(r.exited_ok()) << r.out;
    }
}

// iconv's list is long; a reader that stops at the first match must not
// turn it into "missing".
TEST(SetupScripts, ALongIconvListIsReadWhole) {
    StandIns s;
    s.add("iconv", "#!/bin/sh\necho CP932//\ni=0\nwhile [ $i -lt 20000 ]; do echo \"TABLE$i//\"; i=$((i+1)); done\n");
    for (int i = 0; i < 5; ++i) {
        CommandResult r;
        EXPECT_EQ(s.detect("build test", &r), "") << r.out;
        EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    }
}

// How many jobs the scripts' builds take: JOBS, else the usual
// CMAKE_BUILD_PARALLEL_LEVEL, else one per core; anything but a whole number
// from 1 up is refused before anything is built.
TEST(SetupScripts, JobsFromTheEnvironment) {
    struct Case {
        const char* jobs;   // JOBS; nullptr: unset
        const char* level;  // CMAKE_BUILD_PARALLEL_LEVEL; nullptr: unset
        const char* out;    // what harumo_jobs prints; nullptr: one per core
        bool ok;
    };
    const Case cases[] = {
        {"3", nullptr, "3\n", true},     {nullptr, "2", "2\n", true},  {"4", "2", "4\n", true},
        {nullptr, nullptr, nullptr, true}, {"0", nullptr, "", false},  {"x", nullptr, "", false},
        {"-1", nullptr, "", false},      {"2 3", nullptr, "", false},  {nullptr, "many", "", false},
    };
    const std::string cores = run_command({"nproc"}, clean_environment()).out;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("JOBS=") + (c.jobs ? c.jobs : "(unset)") +
                     " CMAKE_BUILD_PARALLEL_LEVEL=" + (c.level ? c.level : "(unset)"));
        Strings env = clean_environment();
        if (c.jobs) env.push_back(std::string("JOBS=") + c.jobs);
        if (c.level) env.push_back(std::string("CMAKE_BUILD_PARALLEL_LEVEL=") + c.level);
        const std::string script =
            std::string("source ") + HARUMO_SOURCE_DIR + "/scripts/deps.sh && harumo_jobs 2>/dev/null";
        CommandResult r = run_command({"/bin/bash", "-c", script}, env, std::chrono::seconds(30));
        EXPECT_EQ(r.exited_ok(), c.ok) << r.out;
        EXPECT_EQ(r.out, c.out ? std::string(c.out) : cores);
    }
}

struct MissingCase {
    const char* name;
    const char* groups;
    const char* hidden;    // the command the machine lacks
    const char* package;   // what must be installed for it
};

const MissingCase kMissing[] = {
    {"ninja", "build", "ninja", "ninja-build"},
    {"tmux", "build test", "tmux", "tmux"},
    {"cmake", "build", "cmake", "cmake"},
    {"groff", "build test", "groff", "groff-base"},
    {"kermit", "build test", "kermit", "ckermit"},
};

void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class SetupScriptsMissing : public ::testing::TestWithParam<MissingCase> {};

TEST_P(SetupScriptsMissing, InstallsOnlyWhatIsMissingWithoutUpgrading) {
    const MissingCase& c = GetParam();
    StandIns s;
    Strings tools = {"cmake", "g++", "ninja", "iconv", "tmux", "script", "id", "basename",
                     "groff", "man", "dpkg-shlibdeps", "file", "setpriv", "useradd", "flock",
                     "cu", "picocom", "minicom", "kermit", "screen"};
    std::erase(tools, std::string(c.hidden));
    s.keep_only(tools);
    const std::string calls = s.detect(c.groups);
    EXPECT_EQ(calls, std::string("apt-get update -qq\napt-get install -y -qq --no-upgrade ") + c.package + "\n");
}

INSTANTIATE_TEST_SUITE_P(Each, SetupScriptsMissing, ::testing::ValuesIn(kMissing),
                         [](const auto& test) { return std::string(test.param.name); });

// A package for the real servers' tests is installed when that changes
// nothing else, and unpacked into the build tree when installing would
// upgrade or remove a package installed.
TEST(SetupScripts, AServerPackageIsUnpackedWhereInstallingWouldChangeOthers) {
    struct Case {
        const char* plan;  // what apt-get -s shows
        const char* calls;
    } cases[] = {
        {"Inst dropbear-bin (2022.83-1 Debian:12 [amd64])",
         "apt-get update -qq\napt-get install -y -qq --no-upgrade pkg\n"},
        {"Inst openssh-client [1:9.2p1-2+deb12u6] (1:9.2p1-2+deb12u10 Debian:12 [amd64])\nInst pkg (1 Debian:12 [amd64])",
         "apt-get download -qq pkg\ndpkg -x DEB ROOT\n"},
        {"Remv busybox [1:1.35.0-4]\nInst pkg (1 Debian:12 [amd64])", "apt-get download -qq pkg\ndpkg -x DEB ROOT\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plan);
        StandIns s;
        s.add("apt-get", std::string("#!/bin/sh\n"
                                     "case \"$1\" in -s) printf '%s\\n' \"NOTE: simulation\" \"") +
                             c.plan +
                             "\"; exit 0;; download) touch \"${3}_1_amd64.deb\";; esac\n"
                             "echo \"apt-get $*\" >> \"$CALLS\"\n");
        s.add("apt-cache", "#!/bin/sh\necho '  Candidate: 1'\n");
        s.add("dpkg", "#!/bin/sh\necho \"dpkg $1 DEB ROOT\" >> \"$CALLS\"\n");
        DriveDir dir;
        Strings env = clean_environment();
        for (std::string& e : env)
            if (e.rfind("PATH=", 0) == 0) e = "PATH=" + s.dir() + ":" + e.substr(5);
        env.push_back("CALLS=" + s.path("calls"));
        const std::string script = std::string("source ") + HARUMO_SOURCE_DIR +
                                   "/scripts/deps.sh && harumo_install_or_unpack pkg " + dir.dir();
        CommandResult r = run_command({"/bin/bash", "-c", script}, env, std::chrono::seconds(60));
        EXPECT_TRUE(r.exited_ok()) << r.out;
        EXPECT_EQ(s.calls(), c.calls);
    }
}

}  // namespace
}  // namespace e2e
