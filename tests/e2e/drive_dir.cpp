/*
 * Makes, fills and removes the temporary directory of one run. The constructor creates it and the
 * destructor deletes it with all it holds, unless keep() was called. File system errors go into an
 * error_code, so a failing copy gives false rather than an exception.
 */
#include "e2e/drive_dir.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace e2e {

namespace fs = std::filesystem;

DriveDir::DriveDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/harumo-e2e-XXXXXX";
    // mkdtemp replaces the six X in place, so templ holds the real name afterwards. On failure
    // dir_ stays empty, which ok() reports and the destructor takes as nothing to remove.
    if (mkdtemp(templ.data())) dir_ = templ;
}

DriveDir::~DriveDir() {
    if (dir_.empty() || keep_) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool DriveDir::copy_in(const std::string& from, const std::string& name, bool executable) {
    std::error_code ec;
    fs::copy_file(from, path(name), fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    if (executable) fs::permissions(path(name), fs::perms::owner_all, fs::perm_options::add, ec);
    return !ec;
}

bool DriveDir::write(const std::string& name, const std::string& bytes) {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::optional<std::string> DriveDir::read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool DriveDir::exists(const std::string& name) const {
    std::error_code ec;
    return fs::exists(path(name), ec);
}

void DriveDir::remove(const std::string& name) {
    std::error_code ec;
    fs::remove(path(name), ec);
}

}  // namespace e2e
