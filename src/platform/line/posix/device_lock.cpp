#include "platform/line/posix/device_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/line/posix/line_state.h"

namespace px {
namespace {

std::string lock_dir() {
    const char* d = std::getenv("HARUMO_LOCK_DIR");
    return d && *d ? d : "/var/lock";
}

}  // namespace

std::string lock_path(const std::string& device) {
    std::string name = device.compare(0, 5, "/dev/") == 0 ? device.substr(5) : device;
    size_t slash = name.find_last_of('/');
    if (device.compare(0, 5, "/dev/") != 0 && slash != std::string::npos) name = name.substr(slash + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return lock_dir() + "/LCK.." + name;
}

std::string real_device(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

int lock_holder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    int pid = 0;
    if (n == 4 && (buf[0] < '0' || buf[0] > '9') && buf[0] != ' ') std::memcpy(&pid, buf, 4);  // binary form
    else if (n > 0) pid = std::atoi(buf);
    if (pid <= 0 || pid == getpid()) return 0;
    if (kill(pid, 0) == 0 || errno == EPERM) return pid;
    return 0;
}

void take_lock(const std::string& path) {
    ::unlink(path.c_str());  // only stale ones reach here
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;  // no lock directory we may write: go on without
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%10d\n", (int)getpid());
    ssize_t w = ::write(fd, buf, (size_t)n);
    ::close(fd);
    if (w == n) ln.lock_file = path;
    else ::unlink(path.c_str());
}

void release_lock() {
    if (ln.lock_file.empty()) return;
    ::unlink(ln.lock_file.c_str());
    ln.lock_file.clear();
}

}  // namespace px
