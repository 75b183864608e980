// A command tail of any bytes. Either the program ends (the usage text with
// code 0, a bad option with code 1 and its message), or the options it
// collected are within their ranges and write a record within them.
#include <string>

#include "app/command_line.h"
#include "app/environment.h"
#include "app/startup.h"
#include "fuzz_support.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_state.h"
#include "tools/delimiters.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_begin();
    sim::st.tail.assign((const char*)data, size);
    const std::string what = "command tail " + hex(sim::st.tail);
    try {
        show_usage();
        parse_command_line();
    } catch (const ProgramEnd& end) {
        const std::string& c = sim::console();
        FUZZ_REQUIRE(end.exit_code == 0 || end.exit_code == 1, what);
        FUZZ_REQUIRE(!c.empty(), what + ": a message on the console");
        return 0;
    }
    const CommandLineState& cl = command_line;
    FUZZ_REQUIRE(cl.port_value >= 0 && cl.port_value <= 4, what);
    FUZZ_REQUIRE(cl.colour_choice >= 0 && cl.colour_choice <= 2, what);
    FUZZ_REQUIRE(cl.letter_value >= 0 && cl.letter_value <= 2, what);
    FUZZ_REQUIRE(cl.fep_value >= 0 && cl.fep_value <= 2, what);
    FUZZ_REQUIRE(cl.time_value >= 0 && cl.time_value <= 4, what);
    FUZZ_REQUIRE(cl.backlog_value >= 0 && cl.backlog_value <= 800, what);
    FUZZ_REQUIRE(delimiter_list_valid(cl.delimiter_text), what);
    const Text dir = environment_state.env_dir.str();
    FUZZ_REQUIRE(!dir.empty() && (dir.back() == '\\' || dir.back() == ':'), what);

    environment_record = EnvironmentRecord{};
    apply_overrides();
    const EnvironmentRecord& r = environment_record;
    FUZZ_REQUIRE(r.monochrome == 0 || r.monochrome == 1, what);
    FUZZ_REQUIRE(r.letter_select == 0 || r.letter_select == 1, what);
    FUZZ_REQUIRE(r.fep_control == 0 || r.fep_control == 1, what);
    FUZZ_REQUIRE(r.time_options >= 0 && r.time_options <= 3, what);
    FUZZ_REQUIRE(r.backlog_lines == 0 || (r.backlog_lines >= 25 && r.backlog_lines <= 799), what);
    return 0;
}
