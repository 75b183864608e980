#include "platform/files/drives.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/text/cp932.h"

namespace drives {
namespace {

struct Drive {
    std::string root;               // host directory; empty: no drive
    std::vector<std::string> dirs;  // current directory, DOS names
    bool protect = false;
};

// The DOS names handed out in one host directory during this run: a name
// keeps its short name for the rest of the run, whatever appears beside it.
struct Handed {
    std::map<std::string, std::string> by_host;  // host name -> DOS name
    std::map<std::string, std::string> by_dos;   // DOS name -> host name
};

struct State {
    bool loaded = false;
    std::array<Drive, 26> drive;
    char current = 'C';
    // per host directory, known by device and inode (any path to it)
    std::map<std::pair<dev_t, ino_t>, Handed> handed;
};

void load(State& s);

// Counts the changes of mapping and protection, so that what was learnt of
// a drive can be trusted until the next one.
unsigned changes = 0;

State& raw() {
    static State s;
    return s;
}

State& st() {
    State& s = raw();
    if (!s.loaded) load(s);
    return s;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char up(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

Drive* drive_of(State& s, char letter) {
    if (!is_letter(letter)) return nullptr;
    return &s.drive[(size_t)(up(letter) - 'A')];
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }
bool is_trail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Width of the character at s[i]: 2 for a lead byte followed by a trail byte.
size_t char_width(std::string_view s, size_t i) {
    return is_lead((uint8_t)s[i]) && i + 1 < s.size() && is_trail((uint8_t)s[i + 1]) ? 2 : 1;
}

// Characters allowed in a DOS name besides letters, digits and double-byte
// characters: everything printable but blanks and "*+,./:;<=>?[\]|.
bool valid_char(uint8_t c) {
    if (c < 0x21 || c == 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The longest head of s of at most max bytes that does not split a character.
std::string cut(std::string_view s, size_t max) {
    size_t i = 0;
    while (i < s.size()) {
        size_t w = char_width(s, i);
        if (i + w > max) break;
        i += w;
    }
    return std::string(s.substr(0, i));
}

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

// Absolute, with ".", ".." and repeated slashes taken out lexically.
std::string normalize_host(const std::string& path) {
    std::string full = path;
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
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& p : parts) out += "/" + p;
    return out.empty() ? "/" : out;
}

std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

bool is_dir(const std::string& path) {
    struct stat sb;
    return ::stat(path.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

// The Shift-JIS form of a host name, when it converts both ways unchanged.
bool host_to_sjis(const std::string& name, std::string& out) {
    if (std::all_of(name.begin(), name.end(), [](char c) { return (uint8_t)c < 0x80; })) {
        out = name;
        return true;
    }
    if (!cp932::representable(name)) return false;
    out = cp932::from_utf8(name);
    return cp932::to_utf8(out) == name;
}

// The host form of a DOS name, when it converts both ways unchanged.
bool sjis_to_host(std::string_view name, std::string& out) {
    out = cp932::to_utf8(name);
    return cp932::from_utf8(out) == name;
}

// A piece of an alias: blanks and points dropped, characters a DOS name may
// not hold replaced by "_", letters upper-cased.
std::string alias_piece(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size();) {
        size_t w = char_width(s, i);
        uint8_t b = (uint8_t)s[i];
        if (w == 2) {
            out.append(s.substr(i, 2));
        } else if (b == ' ' || b == '.') {
            // dropped
        } else if (is_lead(b) || !valid_char(b)) {
            out += '_';
        } else {
            out += up((char)b);
        }
        i += w;
    }
    return out;
}

// Splits a DOS path at "\" and "/", never inside a double-byte character.
std::vector<std::string_view> split_dos(std::string_view p) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < p.size();) {
        if (p[i] == '\\' || p[i] == '/') {
            out.push_back(p.substr(start, i - start));
            start = ++i;
        } else {
            i += char_width(p, i);
        }
    }
    out.push_back(p.substr(start));
    return out;
}

bool has_wildcard(std::string_view s) {
    for (size_t i = 0; i < s.size(); i += char_width(s, i))
        if (s[i] == '*' || s[i] == '?') return true;
    return false;
}

// A name for a new file: DOS shortens the name to 8 and the extension to 3
// bytes. Empty when the name cannot be a DOS name.
std::string new_name(std::string_view c) {
    size_t dot = c.find('.');
    std::string name = cut(c.substr(0, dot), 8);
    std::string out = name;
    if (dot != std::string_view::npos) {
        std::string_view ext = c.substr(dot + 1);
        if (ext.find('.') != std::string_view::npos) return {};
        if (!ext.empty()) out += "." + cut(ext, 3);
    }
    return valid_83(out) ? out : std::string();
}

// A directory's listing, read once while a path is being resolved.
struct Listing {
    explicit Listing(std::string d) : dir(std::move(d)) {}
    std::string dir;
    bool read = false;
    std::vector<Name> names;
    const std::vector<Name>& get() {
        if (!read) {
            read = true;
            list_names(dir, names);
        }
        return names;
    }
};

// The names handed out in a host directory; null when it cannot be looked at.
Handed* handed_in(const std::string& dir) {
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) return nullptr;
    return &st().handed[{sb.st_dev, sb.st_ino}];
}

void hand_out(Handed& h, const std::string& host, const std::string& dos) {
    h.by_host[host] = dos;
    h.by_dos[dos] = host;
}

// The DOS name a host name holds in this run, empty when it holds none (or
// lost it to a newcomer while it was gone).
std::string held_name(const Handed& h, const std::string& host) {
    auto it = h.by_host.find(host);
    if (it == h.by_host.end()) return {};
    auto back = h.by_dos.find(it->second);
    return back != h.by_dos.end() && back->second == host ? it->second : std::string();
}

// FNV-1a, 32 bits.
uint32_t name_hash(std::string_view s) {
    uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= (uint8_t)c;
        h *= 16777619u;
    }
    return h;
}

// The alias of a host name that is no DOS name: up to 4 bytes of its stem,
// "~", three characters (0-9, A-Z) of a hash of the whole host name, and up
// to 3 bytes of its extension. attempt > 0 hashes the name with that number
// appended, for a name whose first alias another name holds.
std::string alias_of(const std::string& host, int attempt) {
    std::string sj = cp932::from_utf8(host);
    std::string_view v = sj;
    size_t lead = v.find_first_not_of('.');
    v.remove_prefix(lead == std::string_view::npos ? v.size() : lead);
    size_t dot = v.rfind('.');
    std::string base = alias_piece(v.substr(0, dot));
    std::string ext = dot == std::string_view::npos ? std::string() : cut(alias_piece(v.substr(dot + 1)), 3);
    if (base.empty()) base = "_";
    std::string key = host;
    if (attempt > 0) key += '\0' + std::to_string(attempt);
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    uint32_t h = name_hash(key) % (36u * 36u * 36u);
    std::string tag = "~";
    tag += digits[h / (36 * 36)];
    tag += digits[h / 36 % 36];
    tag += digits[h % 36];
    std::string out = cut(base, 4) + tag;
    if (!ext.empty()) out += "." + ext;
    return out;
}

// Finds the host entry a DOS name means in a host directory: the host name
// that holds it in this run first, then the very name, then a DOS name as
// the directory search lists it, then a host name equal to it but for case.
bool find_entry(const std::string& dir, std::string_view c, std::string& host, std::string* dos) {
    Listing list(dir);
    std::string uc = upper(c);
    Handed* handed = handed_in(dir);
    struct stat sb;
    if (handed) {
        auto it = handed->by_dos.find(uc);
        if (it != handed->by_dos.end() && ::lstat(join(dir, it->second).c_str(), &sb) == 0) {
            host = it->second;
            if (dos) *dos = uc;
            return true;
        }
    }
    std::string exact;
    if (sjis_to_host(c, exact) && ::lstat(join(dir, exact).c_str(), &sb) == 0) {
        std::string held = handed ? held_name(*handed, exact) : std::string();
        if (held.empty() && handed && valid_83(c)) {
            hand_out(*handed, exact, uc);
            held = uc;
        }
        if (!held.empty() || !dos) {
            host = exact;
            if (dos) *dos = held;
            return true;
        }
        for (const auto& n : list.get())
            if (n.host == exact) {
                host = exact;
                *dos = n.dos;
                return true;
            }
    }
    for (const auto& n : list.get())
        if (n.dos == uc) {
            host = n.host;
            if (dos) *dos = n.dos;
            return true;
        }
    for (const auto& n : list.get()) {
        std::string sj;
        if (host_to_sjis(n.host, sj) && upper(sj) == uc) {
            host = n.host;
            if (dos) *dos = n.dos;
            return true;
        }
    }
    return false;
}

// The drive holding a host path (the longest root that is a prefix of it),
// and the DOS names of the path below that root.
// The DOS name of an entry in a directory we may pass through but not list
// (mode 0711, as home directories' parents often are): the name the rules
// give it on its own, handed out so that the way back finds it by name.
std::string unlisted_name(const std::string& dir, const std::string& host) {
    Handed* handed = handed_in(dir);
    std::string held = handed ? held_name(*handed, host) : std::string();
    if (!held.empty()) return held;
    std::string sj;
    std::string dos = host_to_sjis(host, sj) && valid_83(sj) ? upper(sj) : alias_of(host, 0);
    if (handed && !handed->by_dos.count(dos)) hand_out(*handed, host, dos);
    return dos;
}

bool locate(const State& s, const std::string& host_path, char& letter, std::vector<std::string>& dirs) {
    std::string lexical = normalize_host(host_path);
    std::string real = real_path(lexical);
    size_t best = 0;
    int found = -1;
    std::string base, rest;
    for (int d = 0; d < 26; ++d) {
        const std::string& root = s.drive[(size_t)d].root;
        if (root.empty()) continue;
        for (const std::string& r : {root, real_path(root)}) {
            if (r.empty()) continue;
            for (const std::string& p : {real, lexical}) {
                if (p.empty()) continue;
                bool under = r == "/" || p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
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
        Listing list(dir);
        std::string dos;
        for (const auto& n : list.get())
            if (n.host == part) dos = n.dos;
        if (dos.empty()) dos = unlisted_name(dir, part);
        dirs.push_back(dos);
        dir = join(dir, part);
    }
    return true;
}

void load(State& s) {
    ++changes;
    s = State{};
    s.loaded = true;
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string var = std::string("HARUMO_DRIVE_") + l;
        const char* v = std::getenv(var.c_str());
        if (v) {
            if (*v) s.drive[(size_t)(l - 'A')].root = normalize_host(v);
        } else if (l == 'C') {
            s.drive[(size_t)(l - 'A')].root = "/";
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
    s.current = 'C';
    if (s.drive['C' - 'A'].root.empty())
        for (int d = 0; d < 26; ++d)
            if (!s.drive[(size_t)d].root.empty()) {
                s.current = (char)('A' + d);
                break;
            }
}

}  // namespace

std::string upper(std::string_view s) {
    std::string out(s);
    for (size_t i = 0; i < out.size();) {
        size_t w = char_width(out, i);
        if (w == 1) out[i] = up(out[i]);
        i += w;
    }
    return out;
}

bool valid_83(std::string_view s) {
    size_t name = 0, ext = 0;
    bool dot = false;
    for (size_t i = 0; i < s.size();) {
        size_t w = char_width(s, i);
        uint8_t b = (uint8_t)s[i];
        if (w == 1) {
            if (b == '.') {
                if (dot || name == 0) return false;
                dot = true;
                ++i;
                continue;
            }
            if (is_lead(b) || !valid_char(b)) return false;
        }
        (dot ? ext : name) += w;
        i += w;
    }
    return name >= 1 && name <= 8 && ext <= 3 && (!dot || ext >= 1);
}

bool list_names(const std::string& host_dir, std::vector<Name>& out) {
    out.clear();
    struct Closer {
        void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, Closer> d(opendir(host_dir.c_str()));
    if (!d) return false;
    std::vector<std::string> hosts;
    while (dirent* e = readdir(d.get())) {
        std::string n = e->d_name;
        if (n != "." && n != "..") hosts.push_back(n);
    }
    d.reset();
    std::sort(hosts.begin(), hosts.end());

    // A name keeps the DOS name it was given earlier in this run. A new
    // name that is a valid DOS name keeps its own (the first of names equal
    // but for case); the others get aliases. Both in the order of the host
    // names, so that names that arrive together are named alike in every run.
    Handed scratch;
    Handed* handed = handed_in(host_dir);
    if (!handed) handed = &scratch;
    out.resize(hosts.size());
    std::unordered_set<std::string> taken;
    std::vector<size_t> fresh;
    for (size_t i = 0; i < hosts.size(); ++i) {
        out[i].host = hosts[i];
        out[i].dos = held_name(*handed, hosts[i]);
        if (out[i].dos.empty())
            fresh.push_back(i);
        else
            taken.insert(out[i].dos);
    }
    std::vector<size_t> need;
    for (size_t i : fresh) {
        std::string sj;
        if (host_to_sjis(hosts[i], sj) && valid_83(sj)) {
            std::string u = upper(sj);
            if (taken.insert(u).second) {
                out[i].dos = u;
                hand_out(*handed, hosts[i], u);
                continue;
            }
        }
        need.push_back(i);
    }
    // A name that finds no free alias after many tries (thousands of names
    // sharing a stem) stays out of the listing, as it would on a full disk.
    constexpr int ATTEMPTS = 64;
    for (size_t i : need)
        for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
            std::string cand = alias_of(hosts[i], attempt);
            if (taken.insert(cand).second) {
                out[i].dos = cand;
                hand_out(*handed, hosts[i], cand);
                break;
            }
        }
    out.erase(std::remove_if(out.begin(), out.end(), [](const Name& n) { return n.dos.empty(); }), out.end());
    std::sort(out.begin(), out.end(), [](const Name& a, const Name& b) {
        return a.dos != b.dos ? a.dos < b.dos : a.host < b.host;
    });
    return true;
}

void init_from_environment() { load(raw()); }

void map(char letter, const std::string& host_dir) {
    Drive* d = drive_of(st(), letter);
    if (!d) return;
    ++changes;
    *d = Drive{};
    if (!host_dir.empty()) d->root = normalize_host(host_dir);
}

void set_current(char letter, std::string_view dos_dir) {
    State& s = st();
    if (!drive_of(s, letter)) return;
    s.current = up(letter);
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

bool select(char letter) {
    if (!mapped(letter)) return false;
    st().current = up(letter);
    return true;
}

const std::vector<std::string>& current_dirs(char letter) {
    static const std::vector<std::string> none;
    Drive* d = drive_of(st(), letter);
    return d ? d->dirs : none;
}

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
    return ::statvfs(d->root.c_str(), &vfs) == 0 && (vfs.f_flag & ST_RDONLY);
}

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
    if (absolute) path.remove_prefix(1);
    if (!absolute) steps = d->dirs;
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
            if (!host_parts.empty()) {
                host_parts.pop_back();
                if (!r.dirs.empty()) r.dirs.pop_back();
            }
            continue;
        }
        std::string dir = host_of(host_parts.size());
        if (has_wildcard(c)) {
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
            bool there = ::stat(full.c_str(), &sb) == 0;
            bool dir_there = there && S_ISDIR(sb.st_mode);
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
    if (!named) {
        r.host = host_of(host_parts.size());
        r.host_dir = host_parts.empty() ? r.host : host_of(host_parts.size() - 1);
        r.exists = r.is_dir = true;
    }
    return r;
}

bool resolve(std::string_view dos_path, std::string& host_path, char* drive_out) {
    Resolved r = resolve_path(dos_path);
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
    if (dirs.empty()) return out + "\\";
    for (const auto& c : dirs) out += "\\" + c;
    return out;
}

}  // namespace drives
