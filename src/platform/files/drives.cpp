// The drive mapping: letters on host directories, each drive's current
// directory and state, and DOS paths resolved to host paths and back.
#include "platform/files/drives.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/files/short_names.h"

namespace drives {
namespace {

struct Drive {
    std::string root;               // host directory; empty: no drive
    std::vector<std::string> dirs;  // current directory, DOS names
    bool protect = false;
};

struct State {
    bool loaded = false;
    std::array<Drive, 26> drive;
    char current = 'C';
};

void load(State& s);

// Counts the changes of mapping and protection, so that what was learnt of
// a drive can be trusted until the next one.
unsigned changes = 0;

// The state as it is, without loading it. init_from_environment() comes through here, since st()
// would load it once before the load asked for.
State& raw() {
    static State s;
    return s;
}

// The first use reads the environment, so callers need no set-up call.
State& st() {
    State& s = raw();
    if (!s.loaded) load(s);
    return s;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Null for anything but a letter; otherwise a place in the array, 'c' and 'C' both giving index 2.
// The drive may still be unmapped, which shows as an empty root.
Drive* drive_of(State& s, char letter) {
    if (!is_letter(letter)) return nullptr;
    return &s.drive[(size_t)(up(letter) - 'A')];
}


// Absolute, with ".", ".." and repeated slashes taken out lexically.
std::string normalize_host(const std::string& path) {
    std::string full = path;
    // A relative or empty path is taken from the working directory, or from "/" when that cannot
    // be read.
    if (full.empty() || full[0] != '/') {
        char buf[4096];
        full = join(getcwd(buf, sizeof buf) ? buf : "/", path);
    }
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        std::string part = full.substr(i, j - i);
        if (part == "..") {
            // Above the root there is nothing to drop, so ".." stays at "/".
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    // For "/a//b/../c" the parts left are "a" and "c", which give "/a/c". Links are not looked at
    // here; real_path() does that.
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

// Empty when the path does not exist or cannot be followed, so callers test for that before they
// compare.
std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

bool is_dir(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// Splits a DOS path at "\" and "/", never inside a double-byte character.
std::vector<std::string_view> split_dos(std::string_view p) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < p.size();) {
        if (p[i] == '\\' || p[i] == '/') {
            // Two separators in a row, or one at the end, give an empty component, which
            // resolve_path() and set_current() pass over.
            out.push_back(p.substr(start, i - start));
            start = ++i;
        } else {
            i += char_width(p, i);
        }
    }
    // The rest after the last separator is added even when empty, so the result has at least one
    // component.
    out.push_back(p.substr(start));
    return out;
}

bool has_wildcard(std::string_view s) {
    // Steps by whole characters, so that the second byte of a double-byte character is not taken
    // for a wildcard.
    for (size_t i = 0; i < s.size(); i += char_width(s, i))
        if (s[i] == '*' || s[i] == '?') return true;
    return false;
}

// The drive holding a host path (the longest root that is a prefix of it),
// and the DOS names of the path below that root.
bool locate(const State& s, const std::string& host_path, char& letter, std::vector<std::string>& dirs) {
    std::string lexical = normalize_host(host_path);
    std::string real = real_path(lexical);
    size_t best = 0;
    int found = -1;
    std::string base, rest;
    for (int d = 0; d < 26; ++d) {
        const std::string& root = s.drive[(size_t)d].root;
        if (root.empty()) continue;
        // The root and the path are each tried as written and with links followed, so a root
        // reached through a link still holds a path spelled either way.
        for (const std::string& r : {root, real_path(root)}) {
            if (r.empty()) continue;
            for (const std::string& p : {real, lexical}) {
                if (p.empty()) continue;
                // The byte after the prefix must be "/": a root "/home/ab" does not hold
                // "/home/abc".
                bool under = r == "/" || p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
                // Only a longer root displaces the one found, so of equal roots the earlier letter
                // stays. With C on "/" and D on "/srv/dos", "/srv/dos/x" first goes to C with
                // length 1, then to D with length 8, and rest is "/x".
                if (!under || (found >= 0 && r.size() <= best)) continue;
                best = r.size();
                found = d;
                base = r;
                rest = r == "/" ? p : p.substr(r.size());
            }
        }
    }
    if (found < 0) return false;
    letter = (char)('A' + found);
    dirs.clear();
    std::string dir = base;
    for (size_t i = 0; i < rest.size();) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string part = rest.substr(i, j - i);
        i = j + 1;
        if (part.empty()) continue;
        // Each part is named within its own host directory, so dir must move on by the host name
        // and not by the DOS name.
        dirs.push_back(dos_name_of(dir, part));
        dir = join(dir, part);
    }
    return true;
}

void load(State& s) {
    // Whatever was learnt under the old mapping is outdated from here on.
    ++changes;
    s = State{};
    // The reset above cleared the flag too; left so, each call of st() would load again and lose
    // the current directories.
    s.loaded = true;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("HARUMO_DRIVE_") + l;
        const char* v = std::getenv(var.c_str());
        if (v) {
            // A variable that is set but empty leaves the letter unmapped, C included; C gets "/"
            // only when its variable is not set at all.
            if (*v) s.drive[(size_t)(l - 'A')].root = normalize_host(v);
        } else if (l == 'C') {
            // A string made here, not assigned from "/": g++ 12 warns falsely
            // of an overlapping copy in that assignment (-Wrestrict).
            s.drive[(size_t)(l - 'A')].root = std::string(1, '/');
        }
    }
    char buf[4096];
    char letter = 0;
    std::vector<std::string> dirs;
    if (getcwd(buf, sizeof buf) && locate(s, buf, letter, dirs)) {
        s.current = letter;
        s.drive[(size_t)(letter - 'A')].dirs = dirs;
        return;
    }
    // No drive holds the working directory. The choice is C, else the first mapped letter; with no
    // drive mapped it stays C, and resolve_path() then reports no_drive.
    s.current = 'C';
    if (s.drive['C' - 'A'].root.empty())
        for (int d = 0; d < 26; ++d)
            if (!s.drive[(size_t)d].root.empty()) {
                s.current = (char)('A' + d);
                break;
            }
}

}  // namespace

void init_from_environment() {
    forget_handed_names();
    load(raw());
}

// The drive starts afresh: its protection and current directory go with the old root. The host
// directory is not checked here; a missing one shows later as a drive that is not ready.
void map(char letter, const std::string& host_dir) {
    Drive* d = drive_of(st(), letter);
    if (!d) return;
    ++changes;
    *d = Drive{};
    if (!host_dir.empty()) d->root = normalize_host(host_dir);
}

// Nothing is looked up on the host, and the letter may be unmapped. A directory that is not there
// shows up only when resolve_path() walks it.
void set_current(char letter, std::string_view dos_dir) {
    State& s = st();
    if (!drive_of(s, letter)) return;
    s.current = up(letter);
    // A drive written in the directory is dropped; letter decides. The rest is read from the root,
    // with or without a leading "\".
    if (dos_dir.size() >= 2 && dos_dir[1] == ':') dos_dir.remove_prefix(2);
    std::vector<std::string> dirs;
    for (std::string_view c : split_dos(dos_dir)) {
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            if (!dirs.empty()) dirs.pop_back();
        } else {
            dirs.push_back(upper(c));
        }
    }
    s.drive[(size_t)(s.current - 'A')].dirs = dirs;
}

void set_write_protected(char letter, bool on) {
    ++changes;
    if (Drive* d = drive_of(st(), letter)) d->protect = on;
}

unsigned generation() { return changes; }

std::string host_root(char letter) {
    Drive* d = drive_of(st(), letter);
    return d ? d->root : std::string();
}

char current_drive() { return st().current; }

// A mapped letter is enough: a drive that is not ready can be chosen too, and reports its state
// when it is used. Each drive keeps its own current directory.
bool select(char letter) {
    if (!mapped(letter)) return false;
    st().current = up(letter);
    return true;
}

// A reference into the live state: map() and set_current_dirs() change what it shows, so a caller
// that needs the old list must copy it.
const std::vector<std::string>& current_dirs(char letter) {
    static const std::vector<std::string> none;
    Drive* d = drive_of(st(), letter);
    return d ? d->dirs : none;
}

// The names are stored unchecked; they should be DOS names as resolve_path() gives them, since
// later relative paths start from them.
void set_current_dirs(char letter, std::vector<std::string> dirs) {
    if (Drive* d = drive_of(st(), letter)) d->dirs = std::move(dirs);
}

bool mapped(char letter) {
    Drive* d = drive_of(st(), letter);
    return d && !d->root.empty();
}

bool ready(char letter) { return mapped(letter) && is_dir(host_root(letter)); }

bool read_only(char letter) {
    Drive* d = drive_of(st(), letter);
    if (!d || d->root.empty()) return false;
    if (d->protect) return true;
    struct statvfs vfs;
    // When the host cannot tell, the drive counts as not read-only, and the write itself will
    // show.
    return ::statvfs(d->root.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

// The cheaper and firmer reasons come first; the current directory is resolved only when the root
// is closed. A drive that is not ready is not called protected, so drive_state() can tell the two
// apart.
bool write_protected(char letter) {
    if (!ready(letter)) return false;
    if (read_only(letter)) return true;
    if (!root_closed(letter)) return false;
    // The root is closed to us: the drive still counts as writable when its
    // current directory can be written.
    Resolved cur = resolve_path(std::string(1, up(letter)) + ":");
    return cur.fault != Fault::none || !host_writable(cur.host);
}

bool root_closed(char letter) {
    Drive* d = drive_of(st(), letter);
    // A drive on the whole file tree is the user's disk as much as the
    // system's: the modes of "/" say nothing about it, only a read-only
    // mount does.
    if (!d || d->root.empty() || d->root == "/") return false;
    return !host_writable(d->root);
}

bool host_writable(const std::string& path) {
    struct stat sb;
    if (path.empty() || ::stat(path.c_str(), &sb) != 0) return false;
    return (sb.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
}

bool host_readable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK | X_OK) == 0; }

// Walks the path one component at a time, because each DOS name can only be found within its host
// directory. host_parts collects the host names and, when asked for, r.dirs the DOS names in step.
// On a fault host stays empty.
Resolved resolve_path(std::string_view path, bool names) {
    Resolved r;
    State& s = st();
    path = path.substr(0, path.find('\0'));
    char letter = s.current;
    if (path.size() >= 2 && path[1] == ':') {
        if (!is_letter(path[0])) {
            r.fault = Fault::no_drive;
            return r;
        }
        letter = up(path[0]);
        path.remove_prefix(2);
    }
    r.drive = letter;
    Drive* d = drive_of(s, letter);
    if (!d || d->root.empty()) {
        r.fault = Fault::no_drive;
        return r;
    }
    if (!is_dir(d->root)) {
        r.fault = Fault::not_ready;
        return r;
    }

    // The steps: the drive's current directory unless the path starts at
    // the root, then the path's own components.
    std::vector<std::string> steps;
    bool absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    // Only one separator is taken off; more of them become empty steps, which are passed over.
    if (absolute) path.remove_prefix(1);
    if (!absolute) steps = d->dirs;
    // Marks where the path's own components begin. With the current directory A\B and the path
    // C\D.TXT the steps are A, B, C, D.TXT and own is 2.
    size_t own = steps.size();
    if (!path.empty())
        for (std::string_view c : split_dos(path)) steps.emplace_back(c);

    std::vector<std::string> host_parts;
    auto host_of = [&](size_t n) {
        std::string h = d->root;
        for (size_t i = 0; i < n; ++i) h = join(h, host_parts[i]);
        return h;
    };
    bool named = false;  // the last step was a name (not ".", ".." or empty)
    for (size_t k = 0; k < steps.size(); ++k) {
        const std::string& c = steps[k];
        bool last = k + 1 == steps.size();
        named = false;
        if (c.empty() || c == ".") continue;
        if (c == "..") {
            // At the root ".." stays there. r.dirs is tested by itself, as it is empty when no
            // names were asked for.
            if (!host_parts.empty()) {
                host_parts.pop_back();
                if (!r.dirs.empty()) r.dirs.pop_back();
            }
            continue;
        }
        std::string dir = host_of(host_parts.size());
        if (has_wildcard(c)) {
            // A wildcard in the last component makes a bad file name; earlier on it means a
            // directory that cannot exist.
            r.fault = last && k >= own ? Fault::bad_name : Fault::no_path;
            return r;
        }
        std::string host, dos;
        bool found = find_entry(dir, c, host, names ? &dos : nullptr);
        // DOS shortens a long name to 8.3 before it looks for it.
        std::string fresh = k >= own ? new_name(c) : std::string();
        if (!found && !fresh.empty() && fresh != c) found = find_entry(dir, fresh, host, names ? &dos : nullptr);
        if (found) {
            std::string full = join(dir, host);
            struct stat sb;
            // An entry can be listed and still lead nowhere, as a dangling link does. It then has
            // a host path but exists stays false, which remove() relies on.
            bool there = ::stat(full.c_str(), &sb) == 0;
            bool dir_there = there && S_ISDIR(sb.st_mode);
            // A separator after the last name adds an empty step, so a file written as "X.TXT\"
            // fails here.
            if (!last && !dir_there) {
                r.fault = Fault::no_path;
                return r;
            }
            host_parts.push_back(host);
            if (names) r.dirs.push_back(dos);
            if (last) {
                r.host_dir = dir;
                r.host = full;
                r.exists = there;
                r.is_dir = dir_there;
                named = true;
            }
            continue;
        }
        // Only the last component of the path itself may be missing, so that it can be created. A
        // current directory that has vanished from the host is a missing path.
        if (!last || k < own) {
            r.fault = Fault::no_path;
            return r;
        }
        std::string host_name;
        if (fresh.empty() || !sjis_to_host(fresh, host_name)) {
            r.fault = Fault::bad_name;
            return r;
        }
        if (names) r.dirs.push_back(upper(fresh));
        r.host_dir = dir;
        r.host = join(dir, host_name);
        named = true;
    }
    // The path ended in "", "." or "..", or had no steps, so it means the directory reached. Every
    // step on the way was found to be a directory, so it needs no further look. The root stands as
    // its own host_dir.
    if (!named) {
        r.host = host_of(host_parts.size());
        r.host_dir = host_parts.empty() ? r.host : host_of(host_parts.size() - 1);
        r.exists = r.is_dir = true;
    }
    return r;
}

bool resolve(std::string_view dos_path, std::string& host_path, char* drive_out) {
    Resolved r = resolve_path(dos_path);
    // The drive is given even on failure, as far as it is known; host_path is left alone then.
    if (drive_out) *drive_out = r.drive;
    if (r.fault != Fault::none) return false;
    host_path = r.host;
    return true;
}

std::string to_dos(const std::string& host_path) {
    char letter = 0;
    std::vector<std::string> dirs;
    if (!locate(st(), host_path, letter, dirs)) return {};
    std::string out = std::string(1, letter) + ":";
    // The root keeps its separator, "C:\", while a deeper path ends without one, "C:\A\B".
    if (dirs.empty()) return out + "\\";
    for (const auto& c : dirs) out += "\\" + c;
    return out;
}

}  // namespace drives
