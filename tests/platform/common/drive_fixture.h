// A scratch directory mapped as drive A for the tests of the drive mapping
// and the file services.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cp932.h"
#include "platform/dos.h"
#include "platform/drives.h"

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

    std::string root;
};
