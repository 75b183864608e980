// Bytes from the line through the received-text processor, in every layout,
// with the scroll-back view open and with a menu open. Whatever comes, no
// control byte reaches a screen cell, the scroll-back store or the log, and
// no double-byte character is split.
//
// With the first byte's high bit set, the input instead drives a host that
// sends whole lines of text with well-formed escape sequences and control
// strings anywhere among them, tabs, returns and backspaces laid out as a
// terminal lays out a row, in reads split anywhere and apart by less
// than half the gap that ends a sequence, and control strings left open at
// a line end: every line arrives whole, and nothing of any sequence reaches
// the log or the screen; what was shown of a line
// on the way (once the line was quiet) leaves the screen as if each line
// had come whole.
#include <string>
#include <vector>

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

// Text bytes of a stored or logged line: no control byte, no lead byte
// without its trail byte.
void require_clean_text(std::string_view text, std::string_view what) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t b = (uint8_t)text[i];
        FUZZ_REQUIRE(b >= 0x20, std::string(what) + ": " + hex(text));
        if (is_lead_byte(b)) {
            FUZZ_REQUIRE(i + 1 < text.size() && (uint8_t)text[i + 1] >= TRAIL_MIN, std::string(what) + ": " + hex(text));
            ++i;
        }
    }
}

// What the host of the second kind sends: the bytes, and the lines that
// must arrive.
struct HostText {
    std::string bytes;
    std::vector<std::string> lines;
};

const char* const TEXT_CHARS[] = {"a", "k", "Z", "0", "~", ":", "<", "日", "本", "ｱ", "\t", "\r", "\b", "\a"};

// A sequence; a control string may be left open, to be ended by the line
// end that the caller puts after it (open_string is set then).
std::string sequence_from(FuzzInput& in, bool& open_string) {
    open_string = false;
    const uint8_t kind = in.byte();
    const uint8_t n = in.byte();
    std::string seq = "\x1b";
    switch (kind % 5) {
    case 0: {  // control sequence
        seq += '[';
        static const char params[] = "0123456789;:<=>?";
        for (int i = 0; i < n % 12; ++i) seq += params[in.byte() % 16];
        for (int i = 0; i < (n >> 4) % 3; ++i) seq += (char)(0x20 + in.byte() % 16);
        seq += (char)(0x40 + in.byte() % 63);
        break;
    }
    case 1: {  // other escape sequence
        const int intermediates = n % 3;
        for (int i = 0; i < intermediates; ++i) seq += (char)(0x20 + in.byte() % 16);
        char final = (char)(0x30 + in.byte() % 79);
        // Right after ESC these open a sequence or a string of their own.
        if (intermediates == 0 && std::string_view("[]PX^_").find(final) != std::string_view::npos) final = '7';
        seq += final;
        break;
    }
    default: {  // a control string: OSC, DCS, SOS, PM or APC
        static const char opener[] = "]PX^_";
        const char open = opener[in.byte() % 5];
        seq += open;
        for (int i = 0; i < n % 48; ++i) {
            uint8_t b = in.byte();
            if (b == 0x1B || b == 0x18 || b == 0x1A || b == 0x0A || (open == ']' && b == 0x07)) b = 'x';
            seq += (char)b;
        }
        if (kind & 16) open_string = true;
        else seq += open == ']' && (kind & 8) ? "\x07" : "\x1b\\";
        break;
    }
    }
    return seq;
}

// A line as a terminal's row holds it: one cell a column, a double-byte
// character in its first cell with an empty second cell after it; and the
// column the next character goes to.
struct ModelRow {
    std::vector<std::string> cells;
    size_t column = 0;
    std::string text() const {
        std::string t;
        for (const std::string& c : cells) t += c;
        return t;
    }
    void put(const std::string& ch) {
        const size_t w = ch.size();
        if (cells.size() < column + w) cells.resize(column + w, " ");
        // A half of a double-byte character left over becomes a blank.
        if (cells[column].empty()) cells[column - 1] = " ";
        const size_t after = column + w;
        if (after < cells.size() && cells[after].empty()) cells[after] = " ";
        cells[column] = ch;
        if (w == 2) cells[column + 1].clear();
        column += w;
    }
    void control(char c) {
        if (c == '\r') column = 0;
        if (c == '\t') column = (column / 8 + 1) * 8;
        if (c == '\b' && column > cells.size()) --column;
        else if (c == '\b' && column > 0) column -= cells[column - 1].empty() ? 2 : 1;
    }
    void clear() {
        cells.clear();
        column = 0;
    }
};

HostText host_text_from(FuzzInput& in) {
    HostText h;
    ModelRow row;
    const auto line_end = [&](const char* end) {
        h.bytes += end;
        if (!row.text().empty()) h.lines.push_back(row.text());
        row.clear();
    };
    while (in.size > 0 && h.bytes.size() < 3000) {
        const uint8_t op = in.byte();
        if (op < 128) {
            const char* c = TEXT_CHARS[op % (sizeof TEXT_CHARS / sizeof TEXT_CHARS[0])];
            const std::string ch = sj(c);
            // Lines are kept well inside the line's room.
            if (row.text().size() >= 60 || row.column >= 60) continue;
            h.bytes += ch;
            if ((uint8_t)ch[0] >= 0x20) row.put(ch);
            else row.control(ch[0]);
        } else if (op < 176) {
            bool open_string = false;
            h.bytes += sequence_from(in, open_string);
            if (!open_string) continue;
            line_end(op & 1 ? "\r\n" : "\n");
        } else {
            line_end(op & 1 ? "\r\n" : "\n");
        }
    }
    line_end("\r\n");
    return h;
}

}  // namespace

// What a run of the host of the second kind leaves.
struct HostRun {
    std::string screen, store, log;
};

// The host of the second kind, in the layout chosen, the view open or not;
// looking, the unfinished line is looked at between reads as the key wait
// does, and shown when the line has been quiet long enough.
HostRun play_host_text(const HostText& h, uint8_t cuts, int layout, bool view, bool looking) {
    fuzz_begin();
    environment_record.active_delimiter.set("[::]");
    environment_record.show_commands = 1;
    environment_record.log_mode = 1;
    environment_record.time_options = 0;
    environment_record.receive_bell = 0;
    environment_record.backlog_lines = 25;
    environment_record.log_path.set("C:\\HARUMO\\");
    store_init();
    open_line();
    open_log(false);
    FUZZ_REQUIRE(log_state.log_open, "the log opens");
    if (layout == 1) layout_single();
    else layout_split(layout);
    if (view) view_open();

    // Split into reads of 1 to 64 bytes, apart by up to 0.9 s: the line
    // hands over whole characters, so a lead byte alone in a read waits for
    // the next, and the gap the sequence sees is two of these.
    for (size_t at = 0, k = 0; at < h.bytes.size(); ++k) {
        const size_t len = 1 + ((cuts * 7 + k * 13) % 64);
        sim::advance_ms((long long)((cuts + k * 37) % 20) * 47);
        if (looking) show_partial_line_when_quiet();
        sim::deliver(h.bytes.substr(at, len));
        receive();
        if (looking) show_partial_line_when_quiet();
        at += len;
    }
    require_clean_screen("host text " + hex(h.bytes));
    FUZZ_REQUIRE(rx_line.empty(), "the last line arrived: " + hex(h.bytes));

    close_log();
    std::string expected;
    for (const std::string& l : h.lines) expected += l + "\r\n";
    const std::string log = sim::read_file("C:\\HARUMO\\CB.C20");
    FUZZ_REQUIRE(log == expected, "sent " + hex(h.bytes) + "\nlogged " + hex(log) + "\nexpected " + hex(expected));
    if (layout == 1 && !view) {
        // The stream's last rows are the last lines.
        const int shown = std::min<int>(21, (int)h.lines.size());
        for (int i = 0; i < shown; ++i) {
            std::string row = sim::row_sjis(21 - i);
            row.erase(row.find_last_not_of(' ') + 1);
            // A line may end in blanks (a half of a character written over).
            std::string want = h.lines[h.lines.size() - 1 - i];
            want.erase(want.find_last_not_of(' ') + 1);
            FUZZ_REQUIRE(row == want, "row " + std::to_string(21 - i) + " " + hex(row));
        }
    }
    HostRun run{sim::dump(), std::string((const char*)backscroll.store_base, (size_t)backscroll.write_pos * RECORD_SIZE),
                log};
    store_free();
    return run;
}

int run_host_text(FuzzInput& in, int layout, bool view) {
    const uint8_t cuts = in.byte();
    const HostText h = host_text_from(in);
    const HostRun plain = play_host_text(h, cuts, layout, view, false);
    const HostRun looked = play_host_text(h, cuts, layout, view, true);
    // What was shown of a line on the way leaves nothing behind.
    FUZZ_REQUIRE(looked.screen == plain.screen, "sent " + hex(h.bytes) + "\n" + plain.screen + "\n" + looked.screen);
    FUZZ_REQUIRE(looked.store == plain.store, "the store, sent " + hex(h.bytes));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const uint8_t how = in.byte();
    const uint8_t settings = in.byte();
    const int layout = LAYOUTS[how % 5];
    const Mode mode = (Mode)((how / 5) % 3);
    if (how & 0x80) return run_host_text(in, layout, mode == VIEW_OPEN);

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
