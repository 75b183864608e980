// ハルモ: a full-screen front end for the live conference of a host service
// reached over a serial line.
#include "app/startup.h"
#include "platform/session.h"

int main(int argc, char** argv) {
    plat::init(argc, argv);
    int code = run_program();
    plat::release_screen();
    return code;
}
