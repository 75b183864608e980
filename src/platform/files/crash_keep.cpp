// The crash keep: the bytes a crash handler still writes to a file (the
// log's last lines), armed while they are worth keeping.
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/files/file_service.h"

namespace dos {
namespace {

struct CrashKeep {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    const char* data = nullptr;
    const volatile int* length = nullptr;
};
CrashKeep crash_keep;

}  // namespace

void files::crash_keep_forget(int fd) {
    if (crash_keep.armed && crash_keep.fd == fd) crash_keep.armed = 0;
}

void keep_for_crash(int h, const char* data, const volatile int* length) {
    crash_keep.armed = 0;
    const int fd = data && length ? files::descriptor_of(h) : -1;
    if (fd < 0) return;
    crash_keep.fd = fd;
    crash_keep.data = data;
    crash_keep.length = length;
    crash_keep.armed = 1;
}

void crash_write_out() {
    if (!crash_keep.armed) return;
    crash_keep.armed = 0;
    int n = *crash_keep.length;
    const char* p = crash_keep.data;
    while (n > 0) {
        ssize_t k = ::write(crash_keep.fd, p, (size_t)n);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return;
        p += k;
        n -= (int)k;
    }
}

}  // namespace dos
