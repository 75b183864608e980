#include "foundation/sjis_literal.h"

#include <string>
#include <unordered_map>

#include "platform/text/cp932.h"

std::string_view operator""_sj(const char* utf8, std::size_t n) {
    // String literals live for the whole run, so their address is a key.
    static std::unordered_map<const char*, std::string> cache;
    auto it = cache.find(utf8);
    if (it == cache.end()) it = cache.emplace(utf8, cp932::from_utf8(std::string_view(utf8, n))).first;
    return it->second;
}
