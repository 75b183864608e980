// Bytes from the line through the received-text processor, in every layout,
// with the scroll-back view open and with a menu open. Whatever comes, no
// control byte reaches a screen cell, the scroll-back store or the log, and
// no double-byte character is split.
#include <string>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "fuzz_support.h"
#include "platform/sim/sim.h"
#include "screen/backscroll.h"
#include "screen/menu.h"
#include "support/sim_fixture.h"

namespace {

const char* const PATTERNS[] = {"[::]", "(,)", "～<>", "無>", "", "x"};
const int LAYOUTS[] = {1, 2, 3, 5, 7};
enum Mode { NORMAL, VIEW_OPEN, MENU_OPEN };

void receive() {
    for (int i = 0; i < 200000 && sim::received_left() > 0; ++i) poll_line();
}

// The received line takes a byte from 40h on as a trail byte.
bool is_trail(uint8_t b) { return b >= 0x40; }

// Text bytes of a stored or logged line: no control byte, no lead byte
// without its trail byte.
void require_clean_text(std::string_view text, std::string_view what) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t b = (uint8_t)text[i];
        FUZZ_REQUIRE(b >= 0x20, std::string(what) + ": " + hex(text));
        if (is_lead_byte(b)) {
            FUZZ_REQUIRE(i + 1 < text.size() && is_trail((uint8_t)text[i + 1]), std::string(what) + ": " + hex(text));
            ++i;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t how = in.byte();
    const uint8_t settings = in.byte();
    const int layout = LAYOUTS[how % 5];
    const Mode mode = (Mode)((how / 5) % 3);

    fuzz_begin();
    environment_record.active_delimiter.set(sj(PATTERNS[(settings & 7) % 6]));
    environment_record.show_commands = (settings >> 3) & 1;
    environment_record.auto_window = (settings >> 4) & 1;
    environment_record.log_mode = 1 + ((settings >> 5) & 1);
    environment_record.time_options = (settings >> 6) & 3;
    environment_record.highlight_to_me = 1;
    environment_record.receive_bell = 0;
    environment_record.backlog_lines = 25;
    environment_record.log_path.set("C:\\HARUMO\\");
    store_init();
    open_line();
    open_log(false);
    FUZZ_REQUIRE(log_state.log_open, "the log opens");
    if (layout == 1) layout_single();
    else layout_split(layout);
    if (mode == VIEW_OPEN) view_open();

    const std::string bytes = in.rest();
    sim::deliver(bytes);
    if (mode == MENU_OPEN) {
        // A menu does not take from the line; what it covered comes back
        // (the elapsed time, which goes on at the top, left out).
        environment_record.time_options &= 1;
        const std::string before = sim::dump();
        sim::on_idle([pushed = false]() mutable {
            if (pushed) return false;
            pushed = true;
            sim::push_key(27);
            return true;
        });
        choice_menu(sj("一 二 三"), sj("選択"), 5, 10, 1);
        sim::on_idle(nullptr);
        FUZZ_REQUIRE(sim::received_left() == (int)bytes.size(), "the menu left the line alone");
        FUZZ_REQUIRE(sim::dump() == before, "the menu restored the screen\n" + before + "\n" + sim::dump());
    }
    receive();
    require_clean_screen("received " + hex(bytes));

    for (int pos = 0; pos < backscroll.write_pos; ++pos) {
        const uint8_t* r = backscroll.store_base + pos * RECORD_SIZE;
        require_clean_text(std::string_view((const char*)r + 2, 80), "a stored line");
    }
    close_log();
    std::string log = sim::read_file("C:\\HARUMO\\CB.C20");
    // Lines end in CR LF; nothing else below the blank.
    size_t start = 0;
    for (size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        require_clean_text(std::string_view(log).substr(start, end - start), "a logged line");
    FUZZ_REQUIRE(start == log.size(), "the log ends with a line end: " + hex(log.substr(start)));
    store_free();
    return 0;
}
