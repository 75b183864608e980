// DOS paths of any bytes resolved against the drive map. A path that
// resolves names a host path inside its drive's directory, made of plain
// components (no ".", "..", empty or slash-holding one), and a target that
// exists resolves back from its DOS name to the same host path.
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "fuzz_support.h"
#include "platform/files/drives.h"
#include "platform/sim/sim.h"

namespace {

// mkdir makes one level only, so /HARUMO must already exist under root; directories come before
// the files because ofstream creates none.
void make_tree(const std::string& root) {
    for (const char* d : {"/HARUMO/SUB", "/HARUMO/Long directory name", "/HARUMO/sub.dir", "/DATA"})
        ::mkdir((root + d).c_str(), 0755);
    for (const char* f : {"/HARUMO/CHAT.ENV", "/HARUMO/readme.txt", "/HARUMO/SUB/a long file.text",
                          "/HARUMO/SUB/X.Y", "/DATA/日本語.TXT"})
        std::ofstream(root + f) << "x";
}

// Compares text only and resolves no "..". The added slash stops a sibling from matching:
// "/r/DATA2" is not under "/r/DATA".
bool under(const std::string& path, const std::string& root) {
    if (path == root) return true;
    std::string r = root;
    if (r.empty() || r.back() != '/') r += '/';
    return path.compare(0, r.size(), r) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    const std::string root = sim::host_root();
    make_tree(root);
    const std::string dos((const char*)data, size);
    const std::string what = "path " + hex(dos);

    drives::Resolved r = drives::resolve_path(dos, true);
    // A refused path is a valid outcome; the checks below hold only for a resolved one.
    if (r.fault != drives::Fault::none) return 0;
    FUZZ_REQUIRE(r.drive >= 'A' && r.drive <= 'Z' && drives::mapped(r.drive), what);
    const std::string drive_root = drives::host_root(r.drive);
    // This must come before the substr below, which relies on r.host starting with drive_root.
    FUZZ_REQUIRE(under(r.host, drive_root), what + "\n" + r.host + " outside " + drive_root);
    FUZZ_REQUIRE(under(r.host, r.host_dir), what + "\n" + r.host + " not in " + r.host_dir);
    // A NUL would cut c_str() short, and lstat below would test another path.
    FUZZ_REQUIRE(r.host.find('\0') == std::string::npos, what);
    const std::string rest = r.host.substr(drive_root.size());
    FUZZ_REQUIRE(rest.find("//") == std::string::npos, what + "\n" + r.host);
    // With rest "/SUB/X.Y" the parts are "", "SUB" and "X.Y". The leading empty part passes here,
    // so empty components are caught by the "//" search above.
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find('/', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        FUZZ_REQUIRE(part != "." && part != "..", what + "\n" + r.host);
        start = end + 1;
    }
    struct stat st;
    // lstat does not follow links, so a dangling link counts as existing.
    FUZZ_REQUIRE(r.exists == (::lstat(r.host.c_str(), &st) == 0), what + "\n" + r.host);
    if (r.exists) {
        const std::string back = drives::to_dos(r.host);
        FUZZ_REQUIRE(!back.empty(), what + "\n" + r.host);
        drives::Resolved again = drives::resolve_path(back);
        // Host paths are compared, not DOS names, so back may be spelled differently from the
        // input.
        FUZZ_REQUIRE(again.fault == drives::Fault::none && again.host == r.host,
                     what + "\n" + r.host + "\nas " + back + "\n" + again.host);
    }
    return 0;
}
