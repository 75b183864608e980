/*
 * A new thread inherits its creator's signal mask, so the caller blocks signals just around the
 * start.
 */
#include "platform/line/posix/masked_thread.h"

#include <signal.h>

#include <system_error>

namespace px {

bool start_masked_thread(std::thread& thread, void (*body)()) {
    sigset_t all, before;
    sigfillset(&all);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP}) sigdelset(&all, sig);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    bool started = false;
    // A failed start is caught so that the caller's mask is still put back.
    try {
        thread = std::thread(body);
        started = true;
    } catch (const std::system_error&) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

}  // namespace px
