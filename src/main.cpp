// ハルモ: a full-screen front end for the live conference of a host service
// reached over a serial line.
#include "app/help_request.h"
#include "app/startup.h"
#include "platform/terminal/session.h"

#ifndef HARUMO_VERSION
#define HARUMO_VERSION "(unknown version)"
#endif

int main(int argc, char** argv) {
    plat::init(argc, argv);
    if (std::optional<int> code = answer_help_request(HARUMO_VERSION)) return *code;
    int code = run_program();
    plat::release_screen();
    return code;
}
