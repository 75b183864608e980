// The input-method front end: the terminal's own input method is the
// user's, so switching only remembers the state the program asked for.
#include "platform/terminal/input_method.h"

namespace ime {
namespace {
struct InputMethod {
    bool on = false;
};
InputMethod im;
}  // namespace

void switch_on() { im.on = true; }
void switch_off() { im.on = false; }
bool is_on() { return im.on; }

}  // namespace ime
