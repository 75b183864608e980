// Files of the DOS service on host files, through the drive mapping (both
// backends share them): the handle table, opening and creating, reading and
// writing, the safe replacement of a file, and removal.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <ctime>
#include <vector>

#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/files/file_service.h"

namespace dos {

using namespace files;

namespace {

constexpr int FIRST_HANDLE = 5;  // as DOS hands them out, after the standard five
constexpr int MAX_FILES = 32;
// The files the program makes (settings, history, logs) are private.
constexpr mode_t PRIVATE_MODE = 0600;

// A slot is free while fd is negative, so resetting it to File{} is what gives it back.
struct File {
    int fd = -1;
    char drive = 0;
    bool writing = false;
    // what the host said of the drive, and when (see still_usable)
    long long looked_ms = -1;
    unsigned looked_gen = 0;
    // Kept between looks, so that still_usable() can refuse a write without asking the host.
    bool drive_read_only = false;
    // a replacement (see replace): the new file, and the file it replaces
    std::string temp, target;
};

struct State {
    std::array<File, MAX_FILES> files;
};

State& st() {
    static State s;
    return s;
}

std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> r(::realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

// Handle 5 is slot 0 and handle 36 is slot 31; others, and slots not open, give null. The pointer
// leads into the table itself, so it shows an empty slot once the file is closed.
File* file_of(int h) {
    int i = h - FIRST_HANDLE;
    if (i < 0 || i >= MAX_FILES || st().files[(size_t)i].fd < 0) return nullptr;
    return &st().files[(size_t)i];
}

// The lowest free slot, so the number of a closed handle is soon given out again.
int free_slot() {
    for (int i = 0; i < MAX_FILES; ++i)
        if (st().files[(size_t)i].fd < 0) return i;
    return -1;
}

// A monotonic clock does not jump when the time of day is set, and the coarse one is exact enough
// for a limit of one second.
long long coarse_now_ms() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// An open file's drive still there (and, for writing, still writable). The
// host is asked at most once a second per file, and again after any change
// of mapping or protection: a flood of logged lines would otherwise cost two
// more system calls a line. A removed medium also fails the write itself.
bool still_usable(File& f, bool writing) {
    long long now = coarse_now_ms();
    // The host is asked when the mapping changed, when this file was never looked at (-1), or when
    // the last look is 1000 ms old.
    if (f.looked_gen != drives::generation() || f.looked_ms < 0 || now - f.looked_ms >= 1000) {
        // A failure leaves the time of the look unchanged, so the next call asks again and notices
        // at once when the drive is back.
        if (!drives::ready(f.drive)) return critical(2, f.drive, m_not_ready);
        f.drive_read_only = drives::read_only(f.drive);
        f.looked_ms = now;
        f.looked_gen = drives::generation();
    }
    if (writing && f.drive_read_only) return critical(0, f.drive, m_protected);
    return true;
}

}  // namespace

// O_NONBLOCK keeps the open from waiting, as it would on a pipe with no writer; adopt() takes it
// off again. The mode matters only when flags hold O_CREAT.
int files::open_fd(const std::string& host, int flags) {
    int fd;
    do fd = ::open(host.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, PRIVATE_MODE);
    while (fd < 0 && errno == EINTR);
    return fd;
}

namespace {

// Takes a freshly opened descriptor into the table; only regular files.
int adopt(int fd, char drive, bool writing) {
    struct stat sb;
    // The open descriptor is checked, not the path, so the answer holds for the very file that was
    // opened. The descriptor belongs to this function: on refusal it is closed here.
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) {
        ::close(fd);
        fail(m_denied);
        return NO_HANDLE;
    }
    int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    // Callers make sure of a free slot before they open anything, so the index cannot be -1 here.
    int slot = free_slot();
    File& f = st().files[(size_t)slot];
    // The fresh entry has looked_ms at -1, which makes the first read or write ask after the
    // drive.
    f = File{};
    f.fd = fd;
    f.drive = drive;
    f.writing = writing;
    succeed();
    return FIRST_HANDLE + slot;
}

}  // namespace

uint32_t files::stamp_of(time_t t) {
    struct tm tm {};
    localtime_r(&t, &tm);
    int year = tm.tm_year + 1900;
    // A DOS date cannot go below 1980, so earlier times all become 1 January 1980.
    if (year < 1980) return (uint32_t)(0 << 9 | 1 << 5 | 1) << 8;
    // The year has seven bits, and 1980 + 127 is 2107.
    if (year > 2107) year = 2107;
    // The 5th of March 2024 gives 44 << 9 | 3 << 5 | 5, which is 22629.
    uint32_t date = (uint32_t)((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
    // Seconds are kept in steps of two: 13:45:31 gives 13 << 11 | 45 << 5 | 15, which is 28079.
    uint32_t time = (uint32_t)(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
    return date << 8 | time;
}

int files::descriptor_of(int h) {
    const File* f = file_of(h);
    return f ? f->fd : -1;
}

// ---- files ----

int open(std::string_view path, Mode mode) {
    // Every mode but read needs a writable drive and file, append included.
    bool writing = mode != Mode::read;
    drives::Resolved r = drives::resolve_path(path);
    // A name that cannot be a DOS name is reported as not found, since no such file can be there
    // to open.
    if (!usable(r, writing, m_not_found)) return NO_HANDLE;
    if (!r.exists) return fail(m_not_found), NO_HANDLE;
    struct stat sb;
    // The kind of file is checked before the open as well, because merely opening a device can
    // have effects.
    if (r.is_dir || ::stat(r.host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) return fail(m_denied), NO_HANDLE;
    // No host call has failed yet; EACCES lets fail_errno() choose between a protected disk and a
    // plain refusal.
    if (writing && !writable(r.host)) return fail_errno(EACCES, r.drive, true, r.host_dir), NO_HANDLE;
    // Tested before the open, since adopt() counts on a free slot.
    if (free_slot() < 0) return fail(m_too_many), NO_HANDLE;
    int flags = mode == Mode::read ? O_RDONLY : mode == Mode::write ? O_WRONLY : O_RDWR;
    if (mode == Mode::append) flags |= O_APPEND;
    int fd = open_fd(r.host, flags);
    if (fd < 0) return fail_errno(errno, r.drive, writing, r.host_dir), NO_HANDLE;
    return adopt(fd, r.drive, writing);
}

namespace {

// Opens a regular file for writing with the given flags (O_CREAT among
// them), failing as a write to the drive does.
int open_for_writing(std::string_view path, int flags) {
    drives::Resolved r = drives::resolve_path(path);
    if (!usable(r, true, m_failed)) return NO_HANDLE;
    if (r.exists) {
        struct stat sb;
        if (r.is_dir || ::stat(r.host.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode))
            return fail(m_denied), NO_HANDLE;
    }
    // A file that is there must be writable itself; a new one needs its directory writable.
    if (!writable(r.exists ? r.host : r.host_dir)) return fail_errno(EACCES, r.drive, true, r.host_dir), NO_HANDLE;
    if (free_slot() < 0) return fail(m_too_many), NO_HANDLE;
    // A file made here is the user's alone, whatever the file mask; one
    // that is there (or that another process makes meanwhile) keeps its
    // modes.
    int fd = r.exists ? -1 : open_fd(r.host, flags | O_EXCL);
    if (fd >= 0) {
        ::fchmod(fd, PRIVATE_MODE);
    } else if (r.exists || errno == EEXIST) {
        // O_EXCL is left out here: the file was there before, or appeared between the look and the
        // first try.
        fd = open_fd(r.host, flags);
    }
    if (fd < 0) return fail_errno(errno, r.drive, true, r.host_dir), NO_HANDLE;
    return adopt(fd, r.drive, true);
}

}  // namespace

// A file that is there is emptied at the open, so its old contents are gone even if no write
// follows. replace() keeps them until commit().
int create(std::string_view path) { return open_for_writing(path, O_WRONLY | O_CREAT | O_TRUNC); }

// O_APPEND puts each write at the end of the file, wherever seek() has moved to; reads still
// follow the position.
int open_append(std::string_view path) { return open_for_writing(path, O_RDWR | O_APPEND | O_CREAT); }

// Reads on until n bytes are there or the file ends, so a short count without an error text means
// the end, and 0 means nothing was left.
int read(int h, void* buf, int n) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle), -1;
    if (n < 0 || (!buf && n > 0)) return fail(m_failed), -1;
    if (!still_usable(*f, false)) return -1;
    char* p = static_cast<char*>(buf);
    int got = 0;
    while (got < n) {
        ssize_t k = ::read(f->fd, p + got, (size_t)(n - got));
        if (k < 0) {
            if (errno == EINTR) continue;
            fail_errno(errno, f->drive, false);
            // Bytes already read are not lost: their count is returned and the error text stays
            // set. Only io_error() tells this from the end of the file.
            return got > 0 ? got : -1;
        }
        if (k == 0) break;
        got += (int)k;
    }
    succeed();
    return got;
}

// Goes on after a partial write until all n bytes are out. With n at 0 nothing is written, yet the
// handle and drive are still checked.
int write(int h, const void* buf, int n) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle), -1;
    if (n < 0 || (!buf && n > 0)) return fail(m_failed), -1;
    if (!still_usable(*f, true)) return -1;
    const char* p = static_cast<const char*>(buf);
    int put = 0;
    while (put < n) {
        ssize_t k = ::write(f->fd, p + put, (size_t)(n - put));
        if (k < 0) {
            if (errno == EINTR) continue;
            fail_errno(errno, f->drive, true);
            // A disk that fills up midway gives the count written so far, with the error text set,
            // so callers compare the result with n.
            return put > 0 ? put : -1;
        }
        put += (int)k;
    }
    succeed();
    return put;
}

// whence is 0 for the start, 1 for the position and 2 for the end, as DOS counts them. The drive
// is not asked after, since only the position moves.
bool seek(int h, long offset, int whence) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle);
    static const int how[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < 0 || whence > 2) return fail(m_failed);
    if (::lseek(f->fd, (off_t)offset, how[whence]) < 0) return fail_errno(errno, f->drive, false);
    return succeed();
}

bool truncate(int h, long size) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle);
    // A handle opened for reading is refused here, before the host or the drive is asked.
    if (size < 0 || !f->writing) return fail(m_denied);
    if (!still_usable(*f, true)) return false;
    // The position does not move: after a cut it may lie past the new end, and a write there
    // leaves zeros between.
    if (::ftruncate(f->fd, (off_t)size) != 0) return fail_errno(errno, f->drive, true);
    return succeed();
}

long tell(int h) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle), -1;
    // A move by 0 from the current position changes nothing and returns where it is.
    off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0) return fail_errno(errno, f->drive, false), -1;
    succeed();
    return (long)at;
}

long file_size(int h) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle), -1;
    struct stat sb;
    // Asks the descriptor, so the position is not moved and the size is right even if the name now
    // belongs to another file.
    if (::fstat(f->fd, &sb) != 0) return fail_errno(errno, f->drive, false), -1;
    succeed();
    return (long)sb.st_size;
}

bool close(int h) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle);
    // The slot is emptied before anything can fail, because the disk-error handler may throw from
    // the report below. The handle is gone whatever close() returns.
    File was = *f;
    *f = File{};
    // Must come before the close: the number could be given to another file, and the crash text
    // would then land there.
    crash_keep_forget(was.fd);
    // After EINTR Linux has already released the descriptor; a second close could hit one opened
    // meanwhile.
    bool closed = ::close(was.fd) == 0 || errno == EINTR;
    // Saved before unlink(), which may change errno.
    int err = errno;
    if (!was.temp.empty()) ::unlink(was.temp.c_str());  // a replacement not committed
    if (!closed) return fail_errno(err, was.drive, was.writing);
    return succeed();
}

namespace {

// The name replace() gives its new file beside target: "." + the name +
// "." + six letters or digits (mkostemp's).
bool replacement_name(const std::string& name, const std::string& base) {
    const size_t n = base.size();
    // The 8 are two dots and six characters. For base "A.DAT", of 5 bytes, ".A.DAT.x1Y2z3" has 13
    // and its second dot stands at index 6.
    if (name.size() != n + 8 || name[0] != '.' || name.compare(1, n, base) != 0 || name[n + 1] != '.') return false;
    for (size_t i = n + 2; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return true;
}

}  // namespace

// Clears what replacements broken off by a crash left beside path. It reports nothing and leaves
// the error text alone. Call it while no replacement of this file is open, since the new file in
// use has such a name too.
void remove_replace_leftovers(std::string_view path) {
    drives::Resolved r = drives::resolve_path(path);
    // The fault needs no test of its own: host is empty after one.
    if (r.host.empty() || r.is_dir) return;
    const size_t slash = r.host.rfind('/');
    if (slash == std::string::npos) return;
    const std::string dir = slash == 0 ? std::string("/") : r.host.substr(0, slash);
    const std::string base = r.host.substr(slash + 1);
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d) return;
    // The names are gathered first, so that the directory is not changed while it is being read.
    std::vector<std::string> found;
    while (const struct dirent* e = ::readdir(d.get()))
        if (replacement_name(e->d_name, base)) found.push_back(e->d_name);
    for (const std::string& name : found) {
        const std::string p = dir + "/" + name;
        struct stat sb;
        // lstat() does not follow a link. Only a plain file of our own with a single name is
        // removed; anything else that happens to fit the pattern stays.
        if (::lstat(p.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode) || sb.st_uid != ::geteuid() || sb.st_nlink != 1)
            continue;
        ::unlink(p.c_str());
    }
}

// Gives a handle on a new file beside the target, with the old contents copied in when keep is
// set. The target stays as it was until commit() renames the new file over it; close() without
// commit() throws the new file away.
int replace(std::string_view path, bool keep) {
    drives::Resolved r = drives::resolve_path(path);
    if (!usable(r, true, m_failed)) return NO_HANDLE;
    std::string target = r.host;
    struct stat old {};
    if (r.exists) {
        if (r.is_dir || ::stat(r.host.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return fail(m_denied), NO_HANDLE;
        if (!writable(r.host)) return fail_errno(EACCES, r.drive, true, r.host_dir), NO_HANDLE;
        // A link stays a link: the file it leads to is replaced.
        std::string real = real_path(r.host);
        if (!real.empty()) target = real;
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == 0 ? std::string("/") : target.substr(0, slash);
    // The rename changes the directory, so that must be writable as well as the file. For a link
    // it is the directory of the file it leads to.
    if (!writable(dir)) return fail_errno(EACCES, r.drive, true, dir), NO_HANDLE;
    if (free_slot() < 0) return fail(m_too_many), NO_HANDLE;

    // The new file is made in the target's own directory because rename() cannot cross file
    // systems.
    std::string name = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    // mkostemp() writes the chosen name over the X's, so it needs a buffer of its own with a
    // closing zero.
    std::vector<char> tmpl(name.begin(), name.end());
    tmpl.push_back('\0');
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return fail_errno(errno, r.drive, true, dir), NO_HANDLE;
    std::string temp = tmpl.data();
    // Closes and removes the new file before it reports, since the disk-error handler may not come
    // back. err is taken by value, so these calls cannot change it.
    auto give_up = [&](int err) {
        ::close(fd);
        ::unlink(temp.c_str());
        fail_errno(err, r.drive, true, dir);
        return NO_HANDLE;
    };
    // mkostemp() makes the file private; a file that is replaced hands its modes on to the new
    // one.
    if (r.exists) {
        ::fchmod(fd, old.st_mode & 07777);
        // Only root may give a file away, so only then are the old owner and group restored.
        if (::geteuid() == 0 && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // root's own file then: what matters is that the contents are whole
        }
    } else {
        ::fchmod(fd, PRIVATE_MODE);
    }
    if (r.exists && keep) {
        int in = open_fd(r.host, O_RDONLY);
        if (in < 0) return give_up(errno);
        char buf[8192];
        for (;;) {
            ssize_t k = ::read(in, buf, sizeof buf);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) {
                // Taken before the close, which may change errno.
                int err = errno;
                ::close(in);
                if (k < 0) return give_up(err);
                break;
            }
            // One write may take only part of the buffer, so the rest is offered again.
            for (ssize_t put = 0; put < k;) {
                ssize_t w = ::write(fd, buf + put, (size_t)(k - put));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    int err = errno;
                    ::close(in);
                    return give_up(err);
                }
                put += w;
            }
        }
        // Back to the start, so that the caller finds the position where open() would leave it.
        if (::lseek(fd, 0, SEEK_SET) != 0) return give_up(errno);
    }
    int h = adopt(fd, r.drive, true);
    // adopt() has already closed the descriptor and reported; only the name is left to remove.
    if (h == NO_HANDLE) {
        ::unlink(temp.c_str());
        return NO_HANDLE;
    }
    File* f = file_of(h);
    // A name here is what makes close() and commit() treat the handle as a replacement.
    f->temp = temp;
    f->target = target;
    return h;
}

// Puts a replacement in place of its target: contents to the disk, then the rename, then the
// directory to the disk. The handle is used up on success and on failure; after a failure before
// or at the rename the target is unchanged.
bool commit(int h) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle);
    // An ordinary handle has nothing to put in place, so it is simply closed.
    if (f->temp.empty()) return close(h);
    File was = *f;
    *f = File{};
    auto discard = [&](int err) {
        ::unlink(was.temp.c_str());
        return fail_errno(err, was.drive, true);
    };
    // The contents must reach the disk before the rename; otherwise a power failure could leave
    // the target's name on an incomplete file.
    if (::fsync(was.fd) != 0) {
        int err = errno;
        ::close(was.fd);
        return discard(err);
    }
    if (::close(was.fd) != 0 && errno != EINTR) return discard(errno);
    // rename() swaps the file in one step, so other programs see the old contents or the new,
    // never a part.
    if (::rename(was.temp.c_str(), was.target.c_str()) != 0) return discard(errno);
    // The new name on the disk too, as far as the host lets us.
    size_t slash = was.target.rfind('/');
    std::string dir = slash == 0 ? std::string("/") : was.target.substr(0, slash);
    // From here on failures are ignored: the new file is already in place.
    int dfd = open_fd(dir, O_RDONLY | O_DIRECTORY);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return succeed();
}

// Gives 0 on failure, with the reason in the error text.
uint32_t file_stamp(int h) {
    File* f = file_of(h);
    if (!f) return fail(m_bad_handle), 0;
    struct stat sb;
    if (::fstat(f->fd, &sb) != 0) return fail_errno(errno, f->drive, false), 0;
    succeed();
    return stamp_of(sb.st_mtime);
}

bool remove(std::string_view path) {
    drives::Resolved r = drives::resolve_path(path);
    if (!usable(r, true, m_not_found)) return false;
    if (!r.exists) {
        // a dangling link is still a name that can go
        struct stat sb;
        if (::lstat(r.host.c_str(), &sb) != 0) return fail(m_not_found);
    } else if (r.is_dir) {
        return fail(m_denied);
    } else if (!writable(r.host)) {
        return fail(m_denied);  // read-only
    }
    // Removing a name writes to the directory, so a writable file in a closed directory cannot go.
    if (!writable(r.host_dir)) return fail_errno(EACCES, r.drive, true, r.host_dir);
    if (::unlink(r.host.c_str()) != 0) return fail_errno(errno, r.drive, true, r.host_dir);
    return succeed();
}

// A directory counts as existing too, but a dangling link does not. When false, the error text
// tells a missing file from a drive or path that cannot be used.
bool exists(std::string_view path) {
    drives::Resolved r = drives::resolve_path(path);
    if (!usable(r, false, m_not_found)) return false;
    if (!r.exists) return fail(m_not_found);
    return succeed();
}

}  // namespace dos
