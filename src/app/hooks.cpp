#include "app/hooks.h"

#include "app/startup.h"
#include "foundation/program_end.h"

void install_hooks() {
    program_end_hooks.before_abort = shut_down_before_abort;
}
