// How long the benchmark waits for the program: longer when the program
// runs under a profiler.
#pragma once
#include <chrono>

namespace bench {

void set_patience(int factor);
// ms, scaled by the factor.
std::chrono::milliseconds patience(int ms);

}  // namespace bench
