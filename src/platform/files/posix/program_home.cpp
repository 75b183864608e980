// The directory of the program's own files for the user running it. Run
// where it was built, with the key file beside it, the program keeps its
// files beside itself. Installed (P/bin/harumo with the samples in
// P/share/harumo), every user has a directory of their own, made on the
// first start with copies of the samples.
#include "platform/files/posix/program_home.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace px {
namespace {

const char* const kSamples[] = {"CHAT3.KEY", "CHAT3.HLP", "CHAT.SEL"};

bool is_dir(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_present(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string parent_of(const std::string& p) {
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string without_trailing_slashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

// The environment, with the home directory from the user database when
// HOME is not set.
std::string real_env(const char* name) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
    if (std::strcmp(name, "HOME") == 0) {
        if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    }
    return "";
}

std::string current_dir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool make_dirs(const std::string& dir, std::string* why) {
    if (is_dir(dir)) return true;
    std::string up = parent_of(dir);
    if (!up.empty() && up != dir && !make_dirs(up, why)) return false;
    if (::mkdir(dir.c_str(), 0700) == 0) {
        ::chmod(dir.c_str(), 0700);  // the file mask may have taken some of it
        return true;
    }
    if (errno == EEXIST && is_dir(dir)) return true;
    if (why) *why = dir + ": " + std::strerror(errno);
    return false;
}

bool read_file(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[8192];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return false;
        }
        out.append(buf, (size_t)n);
    }
    ::close(fd);
    return true;
}

bool write_all(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t w = ::write(fd, p, left);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        left -= (size_t)w;
    }
    return true;
}

// The copy is written whole into a hidden file and then given the name
// only if nothing has taken it meanwhile (another program starting at the
// same moment, or the user).
void copy_sample(const std::string& from, const std::string& dir, const std::string& name) {
    std::string bytes;
    if (!read_file(from, bytes)) return;
    std::string target = dir + "/" + name, temp;
    int fd = -1;
    for (int i = 0; i < 100 && fd < 0; ++i) {
        temp = dir + "/." + name + "." + std::to_string(::getpid()) + "." + std::to_string(i);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return;
    }
    if (fd < 0) return;
    ::fchmod(fd, 0600);  // the user's own copy, whatever the file mask
    bool whole = write_all(fd, bytes) && ::fsync(fd) == 0;
    whole = ::close(fd) == 0 && whole;
    if (whole && ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno == EINVAL || errno == ENOSYS))
        if (::link(temp.c_str(), target.c_str()) != 0) {
            // a file system without the exclusive rename: the link is the
            // same test, and a name made meanwhile stays as it is
        }
    ::unlink(temp.c_str());
}

}  // namespace

std::string executable_path() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, (size_t)n) : std::string();
}

std::string executable_dir() { return parent_of(executable_path()); }

std::string sample_dir(const std::string& exe_dir) {
    std::string up = parent_of(without_trailing_slashes(exe_dir));
    return (up == "/" ? "" : up) + "/share/harumo";
}

plat::ProgramHome choose_program_home(const std::string& exe_dir, const EnvLookup& env, const std::string& cwd) {
    plat::ProgramHome beside{exe_dir, false, is_dir(exe_dir)};
    if (exe_dir.empty() || is_present(exe_dir + "/CHAT3.KEY") || !is_dir(sample_dir(exe_dir))) return beside;
    std::string dir = env("HARUMO_HOME");
    if (!dir.empty() && dir[0] != '/') dir = cwd + "/" + dir;
    if (dir.empty()) {
        std::string data = env("XDG_DATA_HOME");
        if (!data.empty() && data[0] == '/') dir = data + "/harumo";
    }
    if (dir.empty()) {
        std::string home = env("HOME");
        if (home.empty()) return beside;  // nobody's home: as before installing
        dir = home + "/.local/share/harumo";
    }
    dir = without_trailing_slashes(dir);
    return plat::ProgramHome{dir, true, is_dir(dir)};
}

bool prepare_program_home(const std::string& dir, const std::string& samples, std::string* why) {
    if (!make_dirs(dir, why)) return false;
    for (const char* name : kSamples)
        if (!is_present(dir + "/" + name) && is_present(samples + "/" + name))
            copy_sample(samples + "/" + name, dir, name);
    return true;
}

}  // namespace px

namespace plat {

ProgramHome program_home() { return px::choose_program_home(px::executable_dir(), px::real_env, px::current_dir()); }

}  // namespace plat
