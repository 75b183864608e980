#pragma once

#include <chrono>

namespace hostsim {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

}  // namespace hostsim
