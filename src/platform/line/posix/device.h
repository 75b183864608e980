// A serial device or a pty as the own line: opened for the program alone
// (its lock, an exclusive open, a flock), in raw 8-bit mode at the speed
// set, and put back as found when closed.
#pragma once
#include <string>

namespace px {

// Opens the device and starts reading and writing it; false with the
// reason in the I/O error text.
bool open_device(const std::string& dev);
// Before the device's descriptor is closed: its modes put back as found,
// the others let in again.
void release_device();

}  // namespace px
