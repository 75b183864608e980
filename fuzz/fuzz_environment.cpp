// CHAT.ENV of any bytes read, used and written back. The record written
// keeps every byte it does not own (the reserved blocks and words) and every
// number as read; a second read of what was written gives the same record.
#include <cstring>
#include <string>

#include "app/environment.h"
#include "fuzz_support.h"
#include "platform/sim/sim.h"
#include "tools/delimiters.h"

namespace {

// The bytes that reading and choosing the pattern leave alone: the numbers
// before the texts, and everything from time_options on (the reserved
// blocks and words among them).
struct Span {
    int offset, size;
};
const Span KEPT[] = {{0, 22}, {300, 212}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    const std::string file((const char*)data, size);
    sim::write_file("C:\\HARUMO\\CHAT.ENV", file);
    load_environment();
    FUZZ_REQUIRE(environment_state.env_loaded, "the record is in memory");
    // The start-up picks the active pattern from the list read.
    init_delimiters();
    FUZZ_REQUIRE(environment_record.active_delimiter.size() <= 20, "the active pattern fits");
    // The text fields hold texts within their capacity.
    FUZZ_REQUIRE(environment_record.log_path.size() <= 80, "log_path");
    FUZZ_REQUIRE(environment_record.handle_delimiters.size() <= 80, "handle_delimiters");
    const EnvironmentRecord first = environment_record;
    save_environment();

    bool found = false;
    const std::string written = sim::read_file("C:\\HARUMO\\CHAT.ENV", &found);
    FUZZ_REQUIRE(found && written.size() >= ENVIRONMENT_SIZE, "the record was written whole");
    if (size >= ENVIRONMENT_SIZE && !environment_state.init_requested) {
        for (const Span& s : KEPT)
            FUZZ_REQUIRE(std::memcmp(written.data() + s.offset, data + s.offset, (size_t)s.size) == 0,
                         "bytes from " + std::to_string(s.offset) + " kept:\n" +
                             hex(file.substr((size_t)s.offset, (size_t)s.size)) + "\n" +
                             hex(written.substr((size_t)s.offset, (size_t)s.size)));
    }

    // What was written reads back as the same record.
    EnvironmentRecord again;
    decode_environment((const uint8_t*)written.data(), again);
    uint8_t a[ENVIRONMENT_SIZE], b[ENVIRONMENT_SIZE];
    encode_environment(first, a);
    encode_environment(again, b);
    FUZZ_REQUIRE(std::memcmp(a, b, ENVIRONMENT_SIZE) == 0, "read back unchanged");
    return 0;
}
