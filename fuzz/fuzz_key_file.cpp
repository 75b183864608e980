// CHAT3.KEY of any bytes. Either the start ends with a message on the
// console, or the table holds what a key file can give: function numbers up
// to F_LAST (a prefix key's slot marked and holding none), at most three
// distinct control keys as prefixes, labels of six bytes, a key for the exit.
#include <string>

#include "app/key_definitions.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "platform/sim/sim.h"
#include "screen/function_numbers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    const std::string file((const char*)data, size);
    sim::write_file("C:\\HARUMO\\CHAT3.KEY", file);
    try {
        load_key_definitions();
    } catch (const ProgramEnd& end) {
        FUZZ_REQUIRE(end.exit_code == 1, "a bad key file ends the start with code 1");
        const std::string& c = sim::console();
        FUZZ_REQUIRE(c.size() > 3 && c.substr(c.size() - 3) == "\r\n\a", "with a message: " + hex(c));
        return 0;
    }
    const std::string what = "key file " + hex(file);
    bool exit_bound = false;
    for (int s = 1; s <= KEY_SLOTS; ++s) {
        const uint8_t k = key_table[s];
        FUZZ_REQUIRE((k & 0x7F) <= F_LAST, what);
        if (k & 0x80) FUZZ_REQUIRE((k & 0x7F) == 0 && s >= 31 && s <= 61, what);
        exit_bound = exit_bound || (k & 0x7F) == F_EXIT;
    }
    FUZZ_REQUIRE(exit_bound, what);
    for (int i = 0; i < 3; ++i) {
        const uint16_t p = prefix_keys[i];
        FUZZ_REQUIRE(p < 32, what);
        if (p == 0) continue;
        FUZZ_REQUIRE(key_table[p + 30] == 0x80, what);
        for (int j = 0; j < i; ++j) FUZZ_REQUIRE(prefix_keys[j] != p, what);
    }
    for (int n = 1; n <= 20; ++n) {
        const auto& label = key_labels[n];
        FUZZ_REQUIRE(label.size() == 0 || label.size() == 6, what);
    }
    return 0;
}
