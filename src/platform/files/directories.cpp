// Drives and directories of the DOS service on host files: the current
// drive and directory, and the directory search with DOS's name matching.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/files/file_service.h"
#include "platform/text/sjis_bytes.h"

namespace dos {
namespace {

using namespace files;

// The entries of the last directory search, and the next to give.
struct Search {
    // These are copies made by find_first(), so files made or removed afterwards do not disturb
    // find_next().
    std::vector<FindEntry> found;
    size_t next = 0;
};
Search search;

// A name or pattern as DOS compares them: 8 bytes of name and 3 of
// extension, padded with blanks; "*" fills the rest of its field with "?".
using Fields = std::array<char, 11>;

// Copies s into the field of len bytes that starts at f[at]. Bytes past len are dropped, and
// places s does not reach keep the blanks that fields() put there.
void fill(Fields& f, size_t at, size_t len, std::string_view s) {
    for (size_t k = 0; k < s.size() && k < len; ++k) {
        if (s[k] == '*') {
            for (; k < len; ++k) f[at + k] = '?';
            return;
        }
        f[at + k] = s[k];
    }
}

Fields fields(std::string_view s) {
    Fields f;
    f.fill(' ');
    // These two are whole names. Split at the first dot, ".." would turn into a blank name with
    // "." as its extension.
    if (s == "." || s == "..") {
        fill(f, 0, 8, s);
        return f;
    }
    size_t dot = s.find('.');  // never a trail byte
    fill(f, 0, 8, s.substr(0, dot));
    // Without a dot the extension stays blank, so the pattern "*" matches only names that have no
    // extension, while "*.*" matches every name.
    if (dot != std::string_view::npos) fill(f, 8, 3, s.substr(dot + 1));
    return f;
}

// A "?" also matches a padding blank: "A?.TXT" finds A.TXT as well as AB.TXT. The comparison goes
// by bytes, so a double-byte character takes two "?".
bool matches(const Fields& pattern, const Fields& name) {
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] != '?' && pattern[i] != name[i]) return false;
    return true;
}

}  // namespace

using namespace files;

// ---- directories and drives ----

char current_drive() { return drives::current_drive(); }

bool set_drive(char letter) {
    if (!drives::select(letter)) return fail(m_no_drive);
    return succeed();
}

std::string current_dir(char letter) {
    bool letter_ok = (letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z');
    // Anything but a letter, such as 0, asks for the current drive.
    if (!letter_ok) letter = drives::current_drive();
    std::string out;
    for (const auto& d : drives::current_dirs(letter)) out += "\\" + d;
    return out.empty() ? "\\" : out;
}

bool change_dir(std::string_view path) {
    // The DOS names must be asked for: r.dirs becomes the drive's current directory below, and
    // without them it would be empty, which means the root.
    drives::Resolved r = drives::resolve_path(path, true);
    if (!usable(r, false, m_no_path)) return false;
    if (!r.exists || !r.is_dir) return fail(m_no_path);
    // Only the directory of the drive named in the path changes; the current drive stays.
    drives::set_current_dirs(r.drive, std::move(r.dirs));
    return succeed();
}

// Gives 3 for a drive that is unmapped or whose directory is missing, 1 for a write-protected one
// and 0 for a writable one.
int drive_state(char letter) {
    if (!drives::ready(letter)) return 3;
    return drives::write_protected(letter) ? 1 : 0;
}

bool drive_exists(char letter) { return drives::mapped(letter); }

bool find_first(std::string_view pattern, uint8_t attrs, FindEntry& out) {
    Search& s = search;
    // The old search goes first, so after any failure below find_next() reports that nothing is
    // found.
    s.found.clear();
    s.next = 0;
    pattern = pattern.substr(0, pattern.find('\0'));

    // The directory part ends at the last "\" (or "/", or the drive's colon).
    size_t split = 0;
    if (pattern.size() >= 2 && pattern[1] == ':') split = 2;
    for (size_t i = split; i < pattern.size();) {
        uint8_t b = (uint8_t)pattern[i];
        if (b == '\\' || b == '/') split = i + 1;
        // The second byte of a double-byte character can have the code of "\", so both bytes are
        // passed over together.
        i += is_lead_byte(b) && i + 1 < pattern.size() ? 2 : 1;
    }
    std::string_view dir = pattern.substr(0, split);
    std::string name = drives::upper(pattern.substr(split));

    // dir keeps its closing separator, so resolve_path() ends on the directory itself; an empty
    // dir or a bare "D:" gives the current directory.
    drives::Resolved r = drives::resolve_path(dir);
    if (!usable(r, false, m_no_path)) return false;
    if (!r.exists || !r.is_dir) return fail(m_no_path);
    if (name.empty()) return fail(m_not_found);
    std::vector<drives::Name> names;
    if (!drives::list_names(r.host, names)) return fail_errno(errno, r.drive, false);

    Fields want = fields(name);
    // An entry passes when each of the directory, hidden and system bits it carries is also in
    // attrs. With attrs 0 only plain visible files pass; a hidden directory needs both bits.
    auto wanted = [&](uint8_t attr) { return (attr & (ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM) & ~attrs) == 0; };
    std::vector<FindEntry> found;
    auto add = [&](const std::string& dos, const std::string& host, bool hidden) {
        struct stat sb;
        // The name is compared first, which saves a host call for entries that do not match.
        // stat() follows links, so a link to a directory is listed as one and a dangling link is
        // left out.
        if (!matches(want, fields(dos)) || ::stat(host.c_str(), &sb) != 0) return;
        FindEntry e;
        e.name = dos;
        if (S_ISDIR(sb.st_mode))
            e.attr |= ATTR_DIRECTORY;
        else if (!S_ISREG(sb.st_mode))
            e.attr |= ATTR_SYSTEM;
        if (hidden) e.attr |= ATTR_HIDDEN;
        if (!writable(host)) e.attr |= 0x01;
        if (!wanted(e.attr)) return;
        e.stamp = stamp_of(sb.st_mtime);
        e.size = S_ISREG(sb.st_mode) ? (long)sb.st_size : 0;
        found.push_back(std::move(e));
    };
    // The root of a drive has no "." and ".." entries.
    if (r.host != drives::host_root(r.drive)) {
        add(".", r.host, false);
        add("..", r.host + "/..", false);
    }
    for (const auto& n : names) add(n.dos, r.host + "/" + n.host, n.host[0] == '.');
    if (found.empty()) return fail(m_not_found);
    s.found = std::move(found);
    out = s.found[0];
    // Entry 0 has just been given, so find_next() goes on with entry 1.
    s.next = 1;
    return succeed();
}

bool find_next(FindEntry& out) {
    Search& s = search;
    if (s.next >= s.found.size()) return fail(m_not_found);
    out = s.found[s.next++];
    return succeed();
}

}  // namespace dos
