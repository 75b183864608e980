// The sim backend's files: drive C is a temporary host directory, which
// tests fill and read by DOS path; the program lies in C:\HARUMO\.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files/drives.h"
#include "platform/files/program_home.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "platform/text/cp932.h"

namespace fs = std::filesystem;

namespace sim {

std::string host_root() { return st.root; }

std::string host_path(std::string_view dos_path_utf8) {
    std::string host;
    if (drives::resolve(cp932::from_utf8(dos_path_utf8), host)) return host;
    return std::string();
}

// A DOS path on drive C as a host path below the root, directories that do
// not exist yet included.
static std::string plain_host_path(std::string_view dos_path_utf8) {
    std::string p(dos_path_utf8);
    if (p.size() >= 2 && (p[0] == 'C' || p[0] == 'c') && p[1] == ':') p.erase(0, 2);
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty() || p[0] != '/') p = "/HARUMO/" + p;
    return st.root + p;
}

void write_file(std::string_view dos_path_utf8, std::string_view bytes) {
    std::string sjis = cp932::from_utf8(dos_path_utf8);
    std::string host;
    if (!drives::resolve(sjis, host)) host = plain_host_path(dos_path_utf8);
    fs::create_directories(fs::path(host).parent_path());
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read_file(std::string_view dos_path_utf8, bool* found) {
    std::string host;
    if (found) *found = false;
    if (!drives::resolve(cp932::from_utf8(dos_path_utf8), host)) return std::string();
    std::ifstream in(host, std::ios::binary);
    if (!in) return std::string();
    if (found) *found = true;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace sim

namespace plat {

ProgramHome program_home() { return ProgramHome{sim::st.root + "/HARUMO", false, true}; }

}  // namespace plat
