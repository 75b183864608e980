// The line's threads (receiving, sending, connecting) take no signals:
// signals are the program's to take, except those of a fault in the thread
// itself.
#pragma once
#include <thread>

namespace px {

// Starts body on a thread of its own with the signals blocked there; false
// when no thread could be started. The caller's own mask is as before.
bool start_masked_thread(std::thread& thread, void (*body)());

}  // namespace px
