// UUCP lock files: other programs that use a device may hold one, and the
// program holds one while a device is its own line.
#pragma once
#include <string>

namespace px {

// The lock file of a device (HARUMO_LOCK_DIR, else /var/lock).
std::string lock_path(const std::string& device);
// The device a path names, every symbolic link followed; the path as given
// when it cannot be resolved (opening it then fails and says why).
std::string real_device(const std::string& path);
// The pid of a live process holding the lock, 0 when none does.
int lock_holder(const std::string& path);
// Takes the lock (a stale one is replaced); without a lock directory the
// program may write, the line goes on without.
void take_lock(const std::string& path);
// Gives the lock taken back.
void release_lock();

}  // namespace px
