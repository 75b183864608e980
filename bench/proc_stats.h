// What /proc tells about a running process.
#pragma once
#include <sys/types.h>

#include <cstdint>

namespace bench {

// CPU time used so far (user and system) by all the process's threads, in
// nanoseconds: the scheduler's exact figure where the kernel gives it, else
// the tick counts.
uint64_t cpu_ns(pid_t pid);
// The main thread's part of it (the scheduler's figure; 0 when unknown).
uint64_t main_thread_cpu_ns(pid_t pid);
// The user part of it, from the tick counts (10 ms steps).
uint64_t user_ns(pid_t pid);
// Peak and current resident set, in KiB (VmHWM, VmRSS); 0 when unknown.
long peak_rss_kib(pid_t pid);
long rss_kib(pid_t pid);
// Voluntary plus involuntary context switches so far, of all the threads
// (the wake-ups).
long context_switches(pid_t pid);

}  // namespace bench
