// A scratch directory mapped as drive A for the tests of the drive mapping
// and the file services.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/files/drives.h"

class DriveTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/harumo-drives-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        drives::init_from_environment();
        drives::map('A', root);
        drives::set_current('A', "\\");
        dos::set_critical_handler(nullptr);
    }
    void TearDown() override {
        dos::set_critical_handler(nullptr);
        std::error_code ec;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
        drives::init_from_environment();
    }

    // Host paths below the scratch directory, in UTF-8.
    std::string host(const std::string& rel) const { return root + "/" + rel; }
    void put(const std::string& rel, const std::string& content = "x") const {
        std::ofstream(host(rel), std::ios::binary) << content;
    }
    void mkdir(const std::string& rel) const { ::mkdir(host(rel).c_str(), 0755); }
    std::string slurp(const std::string& rel) const {
        std::ifstream in(host(rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool host_exists(const std::string& rel) const {
        struct stat sb;
        return ::lstat(host(rel).c_str(), &sb) == 0;
    }

    // Shift-JIS text from UTF-8, for DOS names with Japanese in them.
    static std::string sj(const char* utf8) { return cp932::from_utf8(utf8); }

    // Runs f as the plain user nobody (in a child process) when the tests
    // run as root, who may read anything; else here. Gives what f gave, or
    // "(not run)" when the child could not become nobody. The scratch
    // directory is opened to other users for it.
    std::string as_plain_user(const std::function<std::string()>& f) const {
        if (::geteuid() != 0) return f();
        ::chmod(root.c_str(), 0755);
        const passwd* pw = ::getpwnam("nobody");
        if (!pw) return "(not run)";
        int fds[2];
        if (::pipe(fds) != 0) return "(not run)";
        pid_t pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(pw->pw_gid) != 0 || ::setuid(pw->pw_uid) != 0) _exit(1);
            std::string out = f();
            ssize_t put = ::write(fds[1], out.data(), out.size());
            _exit(put == (ssize_t)out.size() ? 0 : 1);
        }
        ::close(fds[1]);
        std::string out;
        char buf[256];
        for (ssize_t k; (k = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, (size_t)k);
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? out : "(not run)";
    }

    std::string root;
};
