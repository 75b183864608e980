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
            if (!p.empty()) symlink(p.c_str(), dir_.path(t).c_str());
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
                     "groff", "man", "dpkg-shlibdeps", "file", "setpriv", "cu", "picocom", "minicom", "kermit", "screen"};
    std::erase(tools, std::string(c.hidden));
    s.keep_only(tools);
    const std::string calls = s.detect(c.groups);
    EXPECT_EQ(calls, std::string("apt-get update -qq\napt-get install -y -qq --no-upgrade ") + c.package + "\n");
}

INSTANTIATE_TEST_SUITE_P(Each, SetupScriptsMissing, ::testing::ValuesIn(kMissing),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace e2e
