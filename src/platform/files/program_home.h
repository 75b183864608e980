// The directory of the program's own files for the user running it (the
// key, help and selection files, HANDLE.TXT, and by default CHAT.ENV,
// CHAT.MES and the logs).
#pragma once
#include <string>

namespace plat {

struct ProgramHome {
    std::string dir;        // host path (UTF-8), without a "/" at the end
    bool per_user = false;  // installed: the user's own directory; else the executable's
    bool exists = false;    // a per-user directory is made on the first start
};

// Decides the directory; makes and changes nothing.
ProgramHome program_home();

}  // namespace plat
