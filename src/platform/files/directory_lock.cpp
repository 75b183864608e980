// One program per directory: the lock on the settings directory.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/files/file_service.h"

namespace dos {
namespace {
int dir_lock = -1;  // the locked directory
}  // namespace

using namespace files;

// Gives 1 when the lock is ours, 0 when it is held elsewhere and -1 on failure. The lock held
// before is dropped first, even if the new one is not obtained.
int lock_directory(std::string_view dos_dir) {
    release_directory();
    drives::Resolved r = drives::resolve_path(dos_dir);
    if (r.fault != drives::Fault::none || !r.exists || !r.is_dir) return fail(m_no_path), -1;
    int fd = open_fd(r.host, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return fail_errno(errno, r.drive, false), -1;
    int got;
    do got = ::flock(fd, LOCK_EX | LOCK_NB);
    while (got != 0 && errno == EINTR);
    if (got != 0) {
        // Saved because close() may change errno.
        int err = errno;
        ::close(fd);
        // A directory in use is an answer, not an error, so no error text is left.
        if (err == EWOULDBLOCK) return succeed(), 0;
        return fail(m_failed), -1;
    }
    // The lock lasts as long as this descriptor stays open.
    dir_lock = fd;
    succeed();
    return 1;
}

void release_directory() {
    if (dir_lock >= 0) ::close(dir_lock);
    dir_lock = -1;
}

}  // namespace dos
