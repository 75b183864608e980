// The selection file and CHAT.MES of any bytes. The lists stay within
// their capacity, every entry shows in the menu without a control code or a
// split character, and CHAT.MES written back reads as the same list.
#include <string>
#include <vector>

#include "app/environment.h"
#include "fuzz_support.h"
#include "platform/sim/sim.h"
#include "tools/messages.h"

namespace {

std::vector<std::string> listed(const Field<73>* list, int count) {
    std::vector<std::string> out;
    for (int i = 1; i <= count; ++i) out.push_back(list[i].str());
    return out;
}

// Opens a menu through f, checks the screen while it is open, cancels it.
void check_menu(void (*f)(), const std::string& what) {
    sim::on_idle([what, checked = false]() mutable {
        if (checked) return false;
        checked = true;
        require_clean_screen(what + " in the menu");
        sim::push_key(27);
        return true;
    });
    f();
    sim::on_idle(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const bool history = in.byte() & 1;
    const std::string file = in.rest();
    const std::string what = (history ? "CHAT.MES " : "selection file ") + hex(file);
    fuzz_begin();
    environment_record.selection_file.set("C:\\HARUMO\\CHAT.SEL");
    sim::write_file(history ? "C:\\HARUMO\\CHAT.MES" : "C:\\HARUMO\\CHAT.SEL", file);

    if (!history) {
        load_selection_file();
        FUZZ_REQUIRE(messages.selection_count >= 0 && messages.selection_count <= SELECTION_MAX, what);
        if (messages.selection_count > 0) check_menu(select_message, what);
        return 0;
    }
    load_history();
    FUZZ_REQUIRE(messages.history_count >= 0 && messages.history_count <= HISTORY_MAX, what);
    const std::vector<std::string> first = listed(messages.history_list, messages.history_count);
    if (messages.history_count > 0) check_menu(select_history, what);
    save_history();
    messages_reset();
    load_history();
    FUZZ_REQUIRE(listed(messages.history_list, messages.history_count) == first, what + "\nwritten back as\n" +
                                                                                     hex(sim::read_file("C:\\HARUMO\\CHAT.MES")));
    return 0;
}
