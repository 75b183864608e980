// The sim backend's state and its reset: drive C on a fresh temporary
// directory, an empty screen, the clock at noon.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/terminal/screen.h"

namespace fs = std::filesystem;

namespace sim {

State st;

static void remove_root() {
    if (!st.root.empty()) {
        std::error_code ec;
        fs::remove_all(st.root, ec);
    }
}

void reset() {
    remove_root();
    st = State{};
    char tmpl[] = "/tmp/harumo-sim-XXXXXX";
    char* dir = mkdtemp(tmpl);
    st.root = dir ? dir : "/tmp";
    fs::create_directories(st.root + "/HARUMO");
    static bool cleanup_registered = false;
    if (!cleanup_registered) {
        std::atexit(remove_root);
        cleanup_registered = true;
    }
    for (char l = 'A'; l <= 'Z'; ++l) drives::map(l, "");
    drives::map('C', st.root);
    drives::set_current('C', "\\HARUMO");
    scr::reset();
    dos::clear_io_error();
}

}  // namespace sim
