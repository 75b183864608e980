// Whether two descriptors or paths are one file: the same device under any
// name, or the same inode.
#pragma once
#include <sys/stat.h>

namespace px {

inline bool same_file(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace px
