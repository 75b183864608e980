// A temporary directory that plays drive C for one run of the program: the
// program's copy, its key and help files, CHAT.ENV, and the files the
// harness leaves there (the pane's output, the host's log, exit status).
#pragma once

#include <optional>
#include <string>

namespace e2e {

class DriveDir {
public:
    DriveDir();
    ~DriveDir();  // removes the directory unless keep() was called
    DriveDir(const DriveDir&) = delete;
    DriveDir& operator=(const DriveDir&) = delete;

    bool ok() const { return !dir_.empty(); }
    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    bool copy_in(const std::string& from, const std::string& name, bool executable = false);
    bool write(const std::string& name, const std::string& bytes);
    std::optional<std::string> read(const std::string& name) const;
    bool exists(const std::string& name) const;
    void remove(const std::string& name);
    void keep() { keep_ = true; }

private:
    std::string dir_;
    bool keep_ = false;
};

}  // namespace e2e
