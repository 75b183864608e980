/*
 * Scales waits by one process-wide factor that never drops below 1.
 */
#include "patience.h"

namespace bench {
namespace {
int factor_ = 1;
}

void set_patience(int factor) { factor_ = factor < 1 ? 1 : factor; }
std::chrono::milliseconds patience(int ms) { return std::chrono::milliseconds((long long)ms * factor_); }

}  // namespace bench
