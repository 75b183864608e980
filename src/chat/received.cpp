// Received text: bytes become lines, terminal control sequences are dropped,
// and each complete line is parsed for its speaker and handed on to the
// member table, the windows or the single stream, the scroll-back store and
// the log.
#include "chat/received.h"

#include "chat/highlight.h"
#include "chat/line.h"
#include "chat/log.h"
#include "chat/members.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/screen.h"
#include "screen/backscroll.h"
#include "screen/layout.h"
#include "screen/pointer.h"

ReceivedState received;

namespace {

constexpr int HANDLE_BYTES = 20;
constexpr int PIECE_COLUMNS = 79;
constexpr int ROW_BYTES = 80;
constexpr int STREAM_FIRST_ROW = 1;
constexpr int STREAM_FIRST_ROW_UNDER_VIEW = 16;
constexpr int STREAM_LAST_ROW = 21;
// An escape sequence ends at its final letter; one that never brings a
// letter ends after this many bytes, or when the next byte is this long in
// coming, so that it cannot swallow the conversation.
constexpr int ESCAPE_MAX_BYTES = 32;
constexpr int ESCAPE_WAIT_SECONDS = 2;

constexpr uint8_t LF = 10;
constexpr uint8_t ESC = 27;
// The lowest byte that can follow a lead byte in a double-byte character.
constexpr uint8_t TRAIL_MIN = 0x40;

// Appends one character to the line being received; once a character does
// not fit, the rest of the line up to its LF is dropped.
void append_to_line(TextView ch) {
    if (received.rx_overflow) return;
    if (!rx_line.append(ch)) received.rx_overflow = true;
}

void process_byte(uint8_t b) {
    if (received.rx_lead != 0) {
        uint8_t lead = received.rx_lead;
        received.rx_lead = 0;
        if (b >= TRAIL_MIN) {
            char pair[2] = {(char)lead, (char)b};
            append_to_line(TextView(pair, 2));
            return;
        }
        // A lead byte without a trail (a control character or a blank came
        // instead) is dropped; the byte after it counts on its own.
    }
    if (b < 32) {
        if (b == LF) process_line();
        else if (b == ESC) skip_escape();
        return;  // CR, TAB, BEL, BS, NUL and the rest are dropped
    }
    if (is_lead_byte(b)) {
        received.rx_lead = b;
        return;
    }
    char one = (char)b;
    append_to_line(TextView(&one, 1));
}

bool is_single_control_byte(TextView ch) {
    if (ch.size() != 1) return false;
    uint8_t b = (uint8_t)ch[0];
    return b <= 0x1F || (b >= 0x80 && b <= 0x9F) || b >= 0xE0;
}

uint8_t highlight_attribute(RxHighlight kind) {
    if (kind == RX_HIGHLIGHTED_MEMBER) return layout.monochrome ? ATTR_REV_GREEN : ATTR_GREEN;
    if (kind == RX_ADDRESSED_TO_ME) return layout.monochrome ? ATTR_REV_YELLOW : ATTR_YELLOW;
    return ATTR_WHITE;
}

// The newest line of the single stream, at the bottom of the text rows.
void print_stream_row(uint8_t attribute, TextView row_text) {
    int first = upper_mode != UPPER_NORMAL ? STREAM_FIRST_ROW_UNDER_VIEW : STREAM_FIRST_ROW;
    scr::scroll_up(first, STREAM_LAST_ROW);
    // The row's text is blank-padded to the full width: it covers the row.
    scr::set_cursor(STREAM_LAST_ROW, 1);
    set_attribute(attribute);
    scr::print(row_text);
    default_attribute();
}

}  // namespace

void process_char(uint16_t c) {
    if (c > 0xFF) {
        process_byte((uint8_t)(c >> 8));
        process_byte((uint8_t)(c & 0xFF));
    } else {
        process_byte((uint8_t)c);
    }
}

size_t received_run(TextView bytes) {
    bool lead = received.rx_lead != 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = (uint8_t)bytes[i];
        if (b == ESC) return i;
        if (b == LF) return i + 1;
        if (lead) {
            lead = false;
            if (b >= TRAIL_MIN) continue;
        }
        if (is_lead_byte(b)) {
            if (i + 1 == bytes.size()) return i;
            lead = true;
        }
    }
    return bytes.size();
}

void process_run(TextView bytes) {
    for (char c : bytes) process_byte((uint8_t)c);
}

void skip_escape() {
    for (int n = 0; n < ESCAPE_MAX_BYTES; ++n) {
        uint8_t b = 0;
        if (!get_byte_timed(ESCAPE_WAIT_SECONDS, b)) return;
        if (b >= 'a' && b <= 'z') b = (uint8_t)(b - 'a' + 'A');
        if (b >= 'A' && b <= 'Z') return;
    }
}

Speaker parse_speaker(TextView line_text) {
    const Speaker none{Text(), Text(line_text)};
    Text p(environment_record.active_delimiter.view());
    if (p.empty()) return none;
    const Text close = char_text(take_last_char(p));
    Text rest(line_text);

    // The opening character: "無" asks for none, and so does a pattern of
    // the closing character alone; "～" lets any text come first, up to the
    // character after it when that comes before the closer.
    if (!p.empty()) {
        const uint16_t open = take_first_char(p);
        static const uint16_t any_text = first_char("～"_sj), no_opening = first_char("無"_sj);
        if (open == any_text) {
            const Text start = p.empty() ? Text() : char_text(take_first_char(p));
            size_t at = find_bytes(rest, start);
            size_t close_at = find_bytes(rest, close);
            if (at != TextView::npos && (close_at == TextView::npos || at < close_at)) rest.erase(0, at + start.size());
        } else if (open != no_opening) {
            if (first_char(rest) != open) return none;
            drop_first_char(rest);
        }
    }
    while (!p.empty()) {
        const Text sep = char_text(take_first_char(p));
        size_t at = find_bytes(rest, sep);
        if (at == TextView::npos) return none;
        rest.erase(0, at + sep.size());
    }
    size_t at = find_bytes(rest, close);
    if (at == TextView::npos) return none;
    return Speaker{clean_handle(TextView(rest).substr(0, at)), rest.substr(at + close.size())};
}

Text clean_handle(TextView handle) {
    Text trimmed = trim_both(handle);
    Text out;
    for (size_t i = 0; i < trimmed.size(); i += char_len_at(trimmed, i)) {
        TextView ch = TextView(trimmed).substr(i, char_len_at(trimmed, i));
        if (is_single_control_byte(ch)) continue;
        if (out.size() + ch.size() > (size_t)HANDLE_BYTES) continue;
        out.append(ch);
    }
    out.resize(HANDLE_BYTES, ' ');
    return out;
}

bool is_command_line() {
    TextView r = rx_remark.view();
    size_t bar = find_bytes(r, "|");
    if (bar == TextView::npos) return false;
    size_t open = find_bytes(r, "[", bar + 1);
    if (open == TextView::npos) return false;
    return find_bytes(r, "]", open + 1) != TextView::npos;
}

void process_line() {
    EnvironmentRecord& env = environment_record;
    pointer_hide();
    capture_userlist(rx_line);
    received.rx_show = true;
    received.rx_log = env.log_mode != 0;

    Speaker s = parse_speaker(rx_line);
    rx_handle.set(s.handle);
    rx_remark.set(s.remark);

    // The host's echo of the user's own last remark. An empty remark says
    // nothing about whose it is.
    const bool own = !rx_remark.empty() && rx_remark.view() == line.last_sent.view();
    if (!rx_handle.empty() && is_command_line()) {
        received.rx_show = env.show_commands == 1;
        received.rx_log = env.log_mode == 2;
    }
    if (own && !rx_handle.empty()) my_handle = rx_handle;

    received.rx_has_speaker = false;
    int window = 0;
    if (!rx_handle.empty()) {
        add_member(rx_handle);
        if (env.receive_bell == 1 && received.rx_show) scr::bell();
        // The user's own remarks never get a window of their own by
        // themselves; one registered by hand is still found.
        const bool register_new = env.auto_window != 0 && (!own || offline_test);
        if (received.rx_show) window = window_lookup(rx_handle, register_new);
        received.rx_has_speaker = true;
    }
    if (received.rx_show) window_display(window);
    emit_line();
    rx_line.clear();
    received.rx_overflow = false;
    ++received.lines_done;
}

void emit_line() {
    if (rx_handle.empty()) received.rx_highlight = RX_PLAIN;
    else if (is_highlighted(rx_handle)) received.rx_highlight = RX_HIGHLIGHTED_MEMBER;
    else received.rx_highlight = addressed_to_me(rx_remark) == 2 ? RX_ADDRESSED_TO_ME : RX_PLAIN;
    const uint8_t attribute = highlight_attribute(received.rx_highlight);

    Text text = rx_line.str();
    while (!text.empty()) {
        Fitted f = fit_line(text, PIECE_COLUMNS);
        // A fitter that takes nothing would never finish the line.
        if (f.rest.size() >= text.size()) break;
        text = f.rest;
        if (f.piece.empty()) continue;
        if (received.rx_log && log_state.log_open) write_log_piece(f.piece);
        if (!received.rx_show) continue;
        Text row_text = f.piece;
        if (row_text.size() < (size_t)ROW_BYTES) row_text.resize(ROW_BYTES, ' ');
        if (single_window_mode()) print_stream_row(attribute, row_text);
        store_line(attribute, row_text);
    }
}

void received_reset() { received = ReceivedState{}; }
