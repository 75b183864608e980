// The DOS names of host entries: valid 8.3 names as they are, aliases for
// the others, each name handed out kept for the run, and the look-up of a
// DOS name among a host directory's entries.
#include "platform/files/short_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "platform/files/drives.h"
#include "platform/text/cp932.h"
#include "platform/text/sjis_bytes.h"

namespace drives {

size_t char_width(std::string_view s, size_t i) {
    return is_lead_byte((uint8_t)s[i]) && i + 1 < s.size() && is_trail_byte((uint8_t)s[i + 1]) ? 2 : 1;
}

char up(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }

std::string join(const std::string& dir, std::string_view name) {
    std::string out = dir;
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
    return out;
}

namespace {

// The DOS names handed out in one host directory during this run: a name
// keeps its short name for the rest of the run, whatever appears beside it.
struct Handed {
    std::map<std::string, std::string> by_host;  // host name -> DOS name
    std::map<std::string, std::string> by_dos;   // DOS name -> host name
};

// per host directory, known by device and inode (any path to it)
std::map<std::pair<dev_t, ino_t>, Handed>& handed_names() {
    static std::map<std::pair<dev_t, ino_t>, Handed> names;
    return names;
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
        } else if (is_lead_byte(b) || !valid_char(b)) {
            out += '_';
        } else {
            out += up((char)b);
        }
        i += w;
    }
    return out;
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
    return &handed_names()[{sb.st_dev, sb.st_ino}];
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

}  // namespace

// The host form of a DOS name, when it converts both ways unchanged.
bool sjis_to_host(std::string_view name, std::string& out) {
    out = cp932::to_utf8(name);
    return cp932::from_utf8(out) == name;
}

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

namespace {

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

}  // namespace

std::string dos_name_of(const std::string& dir, const std::string& host) {
    Listing list(dir);
    for (const auto& n : list.get())
        if (n.host == host) return n.dos;
    return unlisted_name(dir, host);
}

void forget_handed_names() { handed_names().clear(); }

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
            if (is_lead_byte(b) || !valid_char(b)) return false;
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

}  // namespace drives
