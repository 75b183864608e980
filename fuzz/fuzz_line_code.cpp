// Bytes from a line in UTF-8, EUC-JP or Shift-JIS, in pieces cut anywhere,
// through the line's conversion and the received-text processor. Whatever
// comes: the conversion gives the same text however the bytes were cut;
// every byte below 80h (controls, line ends, escape sequences) comes
// through unchanged and in order, so every line still ends; what it makes
// is whole Shift-JIS characters only; and the screen, the scroll-back and
// the log hold no control byte and no half character. Going out, a text in
// the code and back keeps its bytes below 80h, with one "?" more for each
// character the code could not hold.
#include <string>
#include <vector>

#include "app/environment.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/received.h"
#include "chat/windows.h"
#include "fuzz_support.h"
#include "platform/text/char_code.h"
#include "platform/text/sjis_bytes.h"
#include "platform/sim/sim.h"
#include "screen/backscroll.h"
#include "support/sim_fixture.h"

namespace {

using char_code::Code;

const Code CODES[] = {Code::utf8, Code::euc_jp, Code::sjis};

std::string below_80h(std::string_view s) {
    std::string out;
    for (char c : s)
        if ((uint8_t)c < 0x80) out += c;
    return out;
}

// The single bytes below 80h of a Shift-JIS text that must consist of
// whole characters (the trail bytes of pairs are not counted).
std::string single_bytes_of_whole_text(std::string_view sjis, std::string_view context) {
    std::string out;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const uint8_t b = (uint8_t)sjis[i];
        if (is_lead_byte(b)) {
            FUZZ_REQUIRE(i + 1 < sjis.size() && is_trail_byte((uint8_t)sjis[i + 1]), std::string(context) + ": " + hex(sjis));
            ++i;
        } else if (b < 0x80) {
            out += (char)b;
        }
    }
    return out;
}

// The same of any text: a lead byte without its trail byte stands alone.
std::string ascii_singles(std::string_view sjis) {
    std::string out;
    for (size_t i = 0; i < sjis.size(); ++i) {
        const uint8_t b = (uint8_t)sjis[i];
        if (is_lead_byte(b) && i + 1 < sjis.size() && is_trail_byte((uint8_t)sjis[i + 1])) ++i;
        else if (b < 0x80) out += (char)b;
    }
    return out;
}

size_t questions(std::string_view s) {
    size_t n = 0;
    for (char c : s) n += c == '?';
    return n;
}

std::string without_questions(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '?') out += c;
    return out;
}

void require_clean_text(std::string_view text, std::string_view what) {
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = (uint8_t)text[i];
        FUZZ_REQUIRE(b >= 0x20, std::string(what) + ": " + hex(text));
        if (is_lead_byte(b)) {
            FUZZ_REQUIRE(i + 1 < text.size() && (uint8_t)text[i + 1] >= 0x40, std::string(what) + ": " + hex(text));
            ++i;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in{data, size};
    const Code code = CODES[in.byte() % 3];
    const uint8_t settings = in.byte();
    const uint8_t cut_seed = in.byte();
    const std::string wire = in.rest();

    // The pieces the bytes come in.
    std::vector<std::string> pieces;
    for (size_t at = 0, k = 0; at < wire.size(); ++k) {
        const size_t n = 1 + (cut_seed * (k + 1) + k * k) % 11;
        pieces.push_back(wire.substr(at, n));
        at += n;
    }

    char_code::Decoder whole, cut;
    char_code::decoder_reset(whole, code);
    char_code::decoder_reset(cut, code);
    std::string at_once = char_code::decode_text(whole, wire), in_pieces;
    for (const std::string& p : pieces) in_pieces += char_code::decode_text(cut, p);
    uint8_t end[2];
    at_once.append((const char*)end, char_code::decode_end(whole, end));
    in_pieces.append((const char*)end, char_code::decode_end(cut, end));
    FUZZ_REQUIRE(at_once == in_pieces, "cut anywhere, the same text: " + hex(wire));
    if (code != Code::sjis) {
        FUZZ_REQUIRE(single_bytes_of_whole_text(at_once, "whole characters") == below_80h(wire),
                     "bytes below 80h pass unchanged: " + hex(wire) + "-> " + hex(at_once));
    } else {
        FUZZ_REQUIRE(at_once == wire, "Shift-JIS as it is");
    }

    // Going out: the input taken as a Shift-JIS text.
    int unheld = 0;
    const std::string sent = char_code::encode(code, wire, &unheld);
    char_code::Decoder back;
    char_code::decoder_reset(back, code);
    const std::string again = char_code::decode_text(back, sent);
    if (code != Code::sjis) {
        const std::string before = ascii_singles(wire);
        const std::string after = single_bytes_of_whole_text(again, "sent and back");
        FUZZ_REQUIRE(without_questions(after) == without_questions(before), "sent and back: " + hex(wire));
        FUZZ_REQUIRE(questions(after) == questions(before) + (size_t)unheld,
                     "a ? for each character the code lacks: " + hex(wire));
    }

    // Through the program.
    fuzz_begin();
    environment_record.active_delimiter.set(sj("[::]"));
    environment_record.show_commands = settings & 1;
    environment_record.auto_window = (settings >> 1) & 1;
    environment_record.log_mode = 1 + ((settings >> 2) & 1);
    environment_record.receive_bell = 0;
    environment_record.backlog_lines = 25;
    environment_record.log_path.set("C:\\HARUMO\\");
    store_init();
    sim::set_line_code(code);
    open_line();
    open_log(false);
    FUZZ_REQUIRE(log_state.log_open, "the log opens");
    if (settings & 0x10) layout_split(3);
    for (const std::string& p : pieces) {
        sim::deliver_coded(p);
        for (int i = 0; i < 200000 && sim::received_left() > 0; ++i) poll_line();
    }
    require_clean_screen("received " + hex(wire));
    // Without escape sequences, whose ends are the received text's own
    // affair, every line end ends a line.
    if (wire.find('\x1b') == std::string::npos) {
        size_t lf = 0;
        for (char c : wire) lf += c == '\n';
        FUZZ_REQUIRE(received.lines_done == lf, "every line arrives: " + hex(wire));
    }
    for (int pos = 0; pos < backscroll.write_pos; ++pos) {
        const uint8_t* r = backscroll.store_base + pos * RECORD_SIZE;
        require_clean_text(std::string_view((const char*)r + 2, 80), "a stored line");
    }
    close_log();
    const std::string log = sim::read_file("C:\\HARUMO\\CB.C20");
    size_t start = 0;
    for (size_t e; (e = log.find("\r\n", start)) != std::string::npos; start = e + 2)
        require_clean_text(std::string_view(log).substr(start, e - start), "a logged line");
    FUZZ_REQUIRE(start == log.size(), "the log ends with a line end: " + hex(log.substr(start)));
    store_free();
    return 0;
}
