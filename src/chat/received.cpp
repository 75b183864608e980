// Received text: bytes become lines, terminal control sequences are dropped,
// and each complete line is parsed for its speaker and handed on to the
// member table, the windows or the single stream, the scroll-back store and
// the log.
#include "chat/received.h"

#include <algorithm>
#include <cstring>

#include "chat/highlight.h"
#include "chat/hooks.h"
#include "chat/log.h"
#include "chat/members.h"
#include "chat/windows.h"
#include "foundation/run_flags.h"
#include "foundation/settings.h"
#include "foundation/sjis_literal.h"
#include "platform/dos.h"
#include "platform/line/serial.h"
#include "platform/terminal/screen.h"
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
// An escape sequence ends at its final byte, a control string at its
// terminator (or the line end). So that neither can swallow the
// conversation, a sequence ends after ESCAPE_MAX_BYTES (no real one is
// longer), and either ends when the line brings nothing more of it for
// ESCAPE_GAP_MS (the line hands over whole characters: a lead byte in a
// string waits for the byte after it); the bytes after that are text
// again. A string has no bound of its own: nothing of it is kept, and
// however long it is, its body is never text.
constexpr int ESCAPE_MAX_BYTES = 64;
constexpr long long ESCAPE_GAP_MS = 2000;

constexpr uint8_t BEL = 7;
constexpr uint8_t BS = 8;
constexpr uint8_t TAB = 9;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t CAN = 0x18;
constexpr uint8_t SUB = 0x1A;
constexpr uint8_t ESC = 27;
constexpr uint8_t DEL = 0x7F;
constexpr size_t TAB_COLUMNS = 8;

void forget_secret_echo() {
    std::memset(received.secret_echo.data, 0, sizeof received.secret_echo.data);
    received.secret_echo.clear();
    received.secret_echo_taken = 0;
}

// Whether the character is the next of the secret's echo, which it then
// takes; one that is not ends the echo.
bool take_secret_echo(TextView ch) {
    ReceivedState& r = received;
    if (r.secret_echo.view().substr(r.secret_echo_taken, ch.size()) != ch) {
        forget_secret_echo();
        return false;
    }
    r.secret_echo_taken = (uint16_t)(r.secret_echo_taken + ch.size());
    if (r.secret_echo_taken >= r.secret_echo.len) forget_secret_echo();
    return true;
}

// Where the character that covers byte i of the line starts: i itself, or
// the byte before when i is the second half of a double-byte character.
size_t char_start(TextView line_text, size_t i) {
    size_t at = 0;
    while (at < i) {
        const size_t len = char_len_at(line_text, at);
        if (at + len > i) return at;
        at += len;
    }
    return at;
}

// A character written where the line already has text: it takes the place
// of what stands in its columns, and the half of a double-byte character
// it leaves becomes a blank, as on a terminal.
void overwrite_at_column(TextView ch) {
    ReceivedState& r = received;
    const size_t col = r.rx_column, end = col + ch.size();
    const TextView was = rx_line.view();
    const size_t first = char_start(was, col);
    if (first < col) rx_line.data[first] = ' ';
    if (end < was.size()) {
        const size_t last = char_start(was, end - 1);
        if (last + char_len_at(was, last) > end) rx_line.data[end] = ' ';
    }
    std::memcpy(rx_line.data + col, ch.data(), ch.size());
    rx_line.len = (uint16_t)std::max<size_t>(rx_line.len, end);
    r.rx_column = (uint16_t)end;
}

// Puts one character on the line being received, at its column (past the
// line's end, where a tab has moved it, after blanks). One that does not
// fit ends the line there: what is held goes on as a whole line, and the
// rest follows as the line's continuation, so that nothing of it is lost.
void append_to_line(TextView ch) {
    ReceivedState& r = received;
    if (!r.secret_echo.empty() && take_secret_echo(ch)) return;
    if (r.rx_column + ch.size() > (size_t)rx_line.capacity) {
        process_line();
        r.rx_continued.on = true;
    }
    if (r.rx_column < rx_line.len) {
        overwrite_at_column(ch);
        return;
    }
    std::memset(rx_line.data + rx_line.len, ' ', r.rx_column - rx_line.len);
    rx_line.len = r.rx_column;
    rx_line.append(ch);
    r.rx_column = rx_line.len;
}

// A tab, a backspace or a return moves the column: a tab to the next
// multiple of TAB_COLUMNS, a backspace one column back (over a double-byte
// character, back over the whole character), a return to the line's
// start. Nothing is written: a tab's blanks come before the character
// after it, so a line of tabs is an empty line; and a return before a line
// end changes nothing of what the line ends with. Other controls do
// nothing.
void lay_out_control(uint8_t b) {
    ReceivedState& r = received;
    if (b == CR) {
        r.rx_column = 0;
    } else if (b == BS) {
        if (r.rx_column > rx_line.len) --r.rx_column;
        else if (r.rx_column > 0) r.rx_column = (uint16_t)char_start(rx_line.view(), r.rx_column - 1u);
    } else if (b == TAB) {
        // Past the line's room the next character starts its continuation.
        const size_t stop = (r.rx_column / TAB_COLUMNS + 1) * TAB_COLUMNS;
        r.rx_column = (uint16_t)std::min(stop, (size_t)rx_line.capacity);
    }
}

void process_byte(uint8_t b) {
    ++received.rx_bytes;
    // A byte of a sequence is dropped, and a control inside one does its
    // work as outside; the byte that ends one unfinished is text again.
    if (received.esc_state != ESC_NONE) {
        const EscapeStep step = skip_escape(b);
        if (step == ESCAPE_PASSED) lay_out_control(b);
        if (step != ESCAPE_ENDED) return;
    }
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
        if (b == LF) {
            process_line();
        } else if (b == ESC) {
            received.esc_state = ESC_START;
            received.esc_bytes = 0;
            received.esc_last_ms = dos::ticks_ms();
        } else if (b == serial::PROMPT_MARK && serial::module_marks_prompts()) {
            received.prompt_marked = true;
            received.prompt_mark_bytes = received.rx_bytes;
        } else {
            lay_out_control(b);  // BEL, NUL and the rest are dropped
        }
        return;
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
    return b <= 0x1F || b == 0x80 || is_lead_byte(b);
}

uint8_t highlight_attribute(RxHighlight kind) {
    if (kind == RX_HIGHLIGHTED_MEMBER) return layout.monochrome ? ATTR_REV_GREEN : ATTR_GREEN;
    if (kind == RX_ADDRESSED_TO_ME) return layout.monochrome ? ATTR_REV_YELLOW : ATTR_YELLOW;
    return ATTR_WHITE;
}

int stream_first_row() { return upper_mode != UPPER_NORMAL ? STREAM_FIRST_ROW_UNDER_VIEW : STREAM_FIRST_ROW; }

// The row's text is blank-padded to the full width: it covers the row.
void print_row_text(int row, uint8_t attribute, TextView row_text) {
    scr::set_cursor(row, 1);
    set_attribute(attribute);
    scr::print(row_text);
    default_attribute();
}

// The newest line of the single stream, at the bottom of the text rows.
void print_stream_row(uint8_t attribute, TextView row_text) {
    const int first = stream_first_row();
    if (!received.stream_deferred) {
        scr::scroll_up(first, STREAM_LAST_ROW);
        print_row_text(STREAM_LAST_ROW, attribute, row_text);
        return;
    }
    if (received.stream_waiting > 0 && received.stream_first_row != first) draw_stream_rows();
    received.stream_first_row = first;
    StreamRow& r = received.stream_rows[received.stream_waiting % STREAM_ROWS_KEPT];
    r.attribute = attribute;
    r.len = (uint8_t)std::min(row_text.size(), sizeof r.text);
    std::memcpy(r.text, row_text.data(), r.len);
    ++received.stream_waiting;
    scr::draw_later(draw_waiting_rows);
}

}  // namespace

long long received_quiet_ms() {
    const long long now = dos::ticks_ms();
    if (received.rx_bytes != received.quiet_bytes_seen) {
        received.quiet_bytes_seen = received.rx_bytes;
        received.quiet_since_ms = now;
        return 0;
    }
    return now - received.quiet_since_ms;
}

bool is_secret_prompt(TextView text) {
    // The line with its ASCII letters in lower case, and where its last
    // character other than a blank starts.
    char lower[256];
    text = text.substr(0, sizeof lower);
    size_t last = TextView::npos;
    for (size_t i = 0; i < text.size();) {
        const size_t len = char_len_at(text, i);
        const uint8_t b = (uint8_t)text[i];
        lower[i] = len == 1 && b >= 'A' && b <= 'Z' ? (char)(b - 'A' + 'a') : text[i];
        if (len == 2) lower[i + 1] = text[i + 1];
        const TextView ch = text.substr(i, len);
        if (ch != " " && ch != "　"_sj) last = i;
        i += len;
    }
    if (last == TextView::npos) return false;
    const TextView end = text.substr(last, char_len_at(text, last));
    if (end != ":" && end != "："_sj) return false;
    const TextView l(lower, text.size());
    return find(l, "password") != 0 || find(l, "passphrase") != 0 || find(l, "パスワード"_sj) != 0;
}

bool line_half_in() { return !rx_line.empty(); }

bool half_line_is_prompt() {
    return line_half_in() && received.prompt_marked && received.prompt_mark_bytes == received.rx_bytes;
}

bool half_line_asks_secret() { return line_half_in() && is_secret_prompt(rx_line.view()); }

uint32_t lines_processed() { return received.lines_done; }

void expect_secret_echo(TextView sent) {
    forget_secret_echo();
    if (!half_line_asks_secret()) return;
    received.secret_echo.set(sent.substr(0, received.secret_echo.capacity));
}

namespace {

int show_partial_line_now_or_later() {
    if (rx_line.empty()) return -1;
    const long long quiet = received_quiet_ms();
    const ProvisionalLine& p = windows.provisional;
    if (p.shown && p.bytes_shown == received.rx_bytes && provisional_line_on_screen()) return -1;
    if (quiet < PARTIAL_QUIET_MS && !half_line_is_prompt()) return (int)(PARTIAL_QUIET_MS - quiet);
    // Blanks alone are nothing to see yet.
    if (rx_line.view().find_first_not_of(' ') == TextView::npos) return -1;
    // What was sent came before what the host sends after it.
    show_own_echo();
    show_provisional_line(rx_line.view());
    return -1;
}

}  // namespace

int show_partial_line_when_quiet() {
    const ReceivedState::OwnEcho& e = received.own_echo;
    if (e.held && dos::ticks_ms() - e.since_ms >= OWN_ECHO_WAIT_MS) show_own_echo();
    const int partial_due = show_partial_line_now_or_later();
    if (!e.held) return partial_due;
    const int echo_due = (int)(OWN_ECHO_WAIT_MS - (dos::ticks_ms() - e.since_ms));
    return partial_due < 0 ? echo_due : std::min(partial_due, echo_due);
}

void echo_sent_line(TextView text) {
    ReceivedState::OwnEcho& e = received.own_echo;
    show_own_echo();
    e.shown = false;
    e.text.clear();
    for (size_t i = 0; i < text.size() && e.text.append(text.substr(i, char_len_at(text, i)));) i += char_len_at(text, i);
    if (line_half_in()) {
        // The answer to a prompt goes after it, and ends its line.
        TextView t = e.text.view();
        for (size_t i = 0; i < t.size(); i += char_len_at(t, i)) append_to_line(t.substr(i, char_len_at(t, i)));
        process_line();
        e.shown = !e.text.empty();
        return;
    }
    if (e.text.empty()) return;  // an empty line shows as nothing
    e.held = true;
    e.since_ms = dos::ticks_ms();
}

void show_own_echo() {
    ReceivedState& r = received;
    ReceivedState::OwnEcho& e = r.own_echo;
    if (!e.held) return;
    e.held = false;
    e.shown = true;
    EnvironmentRecord& env = environment_record;
    pointer_hide();
    take_back_provisional_line();
    // The line being received waits aside meanwhile, whole or not.
    const Field<256> was_line = rx_line;
    const Field<256> was_remark = rx_remark;
    const Field<20> was_handle = rx_handle;
    const uint16_t column = r.rx_column;
    const ReceivedState::Continuation continued = r.rx_continued;
    const bool show = r.rx_show, log = r.rx_log, has_speaker = r.rx_has_speaker;
    const RxHighlight kind = r.rx_highlight;
    // The user's own line, as the user's own remark is: under the user's
    // handle once it is known, in that handle's window if one is
    // registered, never in a new one.
    rx_line = e.text;
    rx_remark = e.text;
    rx_handle = my_handle;
    r.rx_continued.on = false;
    r.rx_show = true;
    r.rx_log = env.log_mode != 0;
    r.rx_has_speaker = !my_handle.empty();
    window_display(my_handle.empty() ? 0 : window_lookup(my_handle, false));
    emit_line();
    rx_line = was_line;
    rx_remark = was_remark;
    rx_handle = was_handle;
    r.rx_column = column;
    r.rx_continued = continued;
    r.rx_show = show;
    r.rx_log = log;
    r.rx_has_speaker = has_speaker;
    r.rx_highlight = kind;
}

void process_char(uint16_t c) {
    if (c > 0xFF) {
        process_byte((uint8_t)(c >> 8));
        process_byte((uint8_t)(c & 0xFF));
    } else {
        process_byte((uint8_t)c);
    }
}

size_t received_run(TextView bytes) {
    // The bytes of a sequence go one by one.
    if (received.esc_state != ESC_NONE) return 0;
    // Neither a line end nor an escape is ever the second byte of a pair.
    const size_t lf = bytes.find((char)LF);
    const size_t esc = bytes.substr(0, lf).find((char)ESC);
    if (esc != TextView::npos) return esc;
    if (lf != TextView::npos) return lf + 1;
    // No line end: the run stops before a lead byte that ends the bytes.
    bool lead = received.rx_lead != 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = (uint8_t)bytes[i];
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

// The end of the characters from i on that go straight into the line: up
// to a control character (at e), a lead byte without a trail, or the room
// left (room bytes from i). What stops there takes the byte-by-byte way,
// which finds as well that it does not fit.
size_t straight_run_end(TextView bytes, size_t i, size_t e, size_t room) {
    constexpr uint64_t highs = 0x8080808080808080ULL;
    const uint8_t* s = (const uint8_t*)bytes.data();
    const size_t limit = std::min(e, i + room);
    size_t j = i;
    while (j < limit) {
        uint64_t x;
        if (j + 8 <= limit && (std::memcpy(&x, s + j, 8), (x & highs) == 0)) {
            j += 8;  // eight single-byte characters
            continue;
        }
        if (!is_lead_byte(s[j])) {
            ++j;
            continue;
        }
        if (j + 2 > limit || s[j + 1] < TRAIL_MIN) break;
        j += 2;
    }
    return j;
}

void process_run(TextView bytes) {
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        if (received.rx_lead == 0 && received.esc_state == ESC_NONE && received.secret_echo.empty() &&
            received.rx_column == rx_line.len) {
            // Printable characters and whole pairs go straight into the
            // line; anything else takes the byte-by-byte way below.
            const size_t room = (size_t)rx_line.capacity - (size_t)rx_line.len;
            const size_t j = straight_run_end(bytes, i, first_control_byte(bytes, i), room);
            std::memcpy(rx_line.data + rx_line.len, bytes.data() + i, j - i);
            rx_line.len = (uint16_t)(rx_line.len + (j - i));
            received.rx_column = rx_line.len;
            received.rx_bytes += (uint32_t)(j - i);  // the rest is counted byte by byte
            i = j;
            if (i == n) break;
        }
        process_byte((uint8_t)bytes[i++]);
    }
}

EscapeStep skip_escape(uint8_t b) {
    ReceivedState& r = received;
    const long long now = dos::ticks_ms();
    const bool late = now - r.esc_last_ms >= ESCAPE_GAP_MS;
    r.esc_last_ms = now;
    const bool string = r.esc_state == ESC_STRING || r.esc_state == ESC_STRING_ESC || r.esc_state == ESC_OSC ||
                        r.esc_state == ESC_OSC_ESC;
    if (late || (!string && ++r.esc_bytes > ESCAPE_MAX_BYTES)) {
        r.esc_state = ESC_NONE;
        return ESCAPE_ENDED;
    }
    const auto end = [](EscapeStep step) {
        received.esc_state = ESC_NONE;
        return step;
    };
    switch (r.esc_state) {
    case ESC_NONE: return ESCAPE_ENDED;
    case ESC_STRING_ESC:
    case ESC_OSC_ESC:
        // ST (ESC \) ends the string; any other ESC ends it unterminated
        // and starts a sequence of its own.
        if (b == '\\') return end(ESCAPE_TAKEN);
        r.esc_state = ESC_START;
        r.esc_bytes = 1;
        [[fallthrough]];
    case ESC_START:
        switch (b) {
        case '[': r.esc_state = ESC_CSI; return ESCAPE_TAKEN;
        case ']': r.esc_state = ESC_OSC; return ESCAPE_TAKEN;
        case 'P':  // DCS
        case 'X':  // SOS
        case '^':  // PM
        case '_':  // APC
            r.esc_state = ESC_STRING;
            return ESCAPE_TAKEN;
        default: break;
        }
        [[fallthrough]];
    case ESC_INTERMEDIATE:
        if (b >= 0x20 && b <= 0x2F) {
            r.esc_state = ESC_INTERMEDIATE;
            return ESCAPE_TAKEN;
        }
        if (b >= 0x30 && b <= 0x7E) return end(ESCAPE_TAKEN);  // the final byte
        break;
    case ESC_CSI:
        if (b >= 0x20 && b <= 0x3F) return ESCAPE_TAKEN;        // parameters, intermediates
        if (b >= 0x40 && b <= 0x7E) return end(ESCAPE_TAKEN);  // the final byte
        break;
    case ESC_STRING:
    case ESC_OSC:
        if (b == ESC) {
            r.esc_state = r.esc_state == ESC_OSC ? ESC_OSC_ESC : ESC_STRING_ESC;
            return ESCAPE_TAKEN;
        }
        if (b == BEL && r.esc_state == ESC_OSC) return end(ESCAPE_TAKEN);
        // A line end ends a string too, and is the line's end. The strings
        // that come to a dumb terminal, as we tell the host we are (a
        // window title and the like), never hold one; a string left open
        // would otherwise take the conversation after it, which is worse
        // than a piece of a string shown.
        if (b == CAN || b == SUB || b == LF) return end(ESCAPE_ENDED);
        return ESCAPE_TAKEN;  // the string's text
    }
    // Not a byte of the sequence: CAN and SUB cancel it, ESC starts the
    // next one, a line end ends it (no sequence goes on into the next
    // line), another control does its work inside it as on a terminal, and
    // DEL is ignored. Anything else (a byte from 80h on) ends the sequence
    // and is text.
    if (b == DEL) return ESCAPE_TAKEN;
    if (b < 0x20 && b != ESC && b != CAN && b != SUB && b != LF) return ESCAPE_PASSED;
    return end(ESCAPE_ENDED);
}

SpeakerCut cut_speaker(TextView line_text) {
    const SpeakerCut none{false, TextView(), line_text};
    const TextView p = environment_record.active_delimiter.view();
    if (p.empty()) return none;
    // The pattern's characters: the last is the closer.
    constexpr int PATTERN_CHARS = 20;
    TextView chars[PATTERN_CHARS];
    int count = 0;
    for (size_t i = 0; i < p.size() && count < PATTERN_CHARS;) {
        const size_t len = char_len_at(p, i);
        chars[count++] = TextView(p.data() + i, len);
        i += len;
    }
    const TextView close = chars[count - 1];
    const int middle_end = count - 1;
    int k = 0;
    TextView rest = line_text;

    // The opening character: "無" asks for none, and so does a pattern of
    // the closing character alone; "～" lets any text come first, up to the
    // character after it when that comes before the closer.
    if (k < middle_end) {
        static const uint16_t any_text = char_at("～"_sj, 0), no_opening = char_at("無"_sj, 0);
        const TextView open = chars[k++];
        const uint16_t opening = char_at(open, 0);
        if (opening == any_text) {
            const TextView start = k < middle_end ? chars[k++] : TextView();
            const size_t at = find_bytes(rest, start);
            const size_t close_at = find_bytes(rest, close);
            if (at != TextView::npos && (close_at == TextView::npos || at < close_at))
                rest.remove_prefix(at + start.size());
        } else if (opening != no_opening) {
            if (rest.empty() || char_len_at(rest, 0) != open.size() || char_at(rest, 0) != opening) return none;
            rest.remove_prefix(open.size());
        }
    }
    for (; k < middle_end; ++k) {
        const size_t at = find_bytes(rest, chars[k]);
        if (at == TextView::npos) return none;
        rest.remove_prefix(at + chars[k].size());
    }
    const size_t at = find_bytes(rest, close);
    if (at == TextView::npos) return none;
    return SpeakerCut{true, TextView(rest.data(), at), TextView(rest.data() + at + close.size(), rest.size() - at - close.size())};
}

Speaker parse_speaker(TextView line_text) {
    const SpeakerCut cut = cut_speaker(line_text);
    if (!cut.found) return Speaker{Text(), Text(line_text)};
    return Speaker{clean_handle(cut.handle), Text(cut.remark)};
}

void clean_handle_into(TextView handle, Field<HANDLE_BYTES>& out) {
    const TextView trimmed = trimmed_both(handle);
    // Controls are left out, and so is a character that does not fit.
    size_t put = 0;
    for (size_t i = 0; i < trimmed.size();) {
        const size_t len = char_len_at(trimmed, i);
        if (!(len == 1 && is_single_control_byte(trimmed.substr(i, 1))) && put + len <= (size_t)HANDLE_BYTES) {
            out.data[put] = trimmed[i];
            if (len == 2) out.data[put + 1] = trimmed[i + 1];
            put += len;
        }
        i += len;
    }
    std::memset(out.data + put, ' ', (size_t)HANDLE_BYTES - put);
    out.len = HANDLE_BYTES;
}

Text clean_handle(TextView handle) {
    Field<HANDLE_BYTES> out;
    clean_handle_into(handle, out);
    return out.str();
}

bool is_command_line() {
    TextView r = rx_remark.view();
    size_t bar = find_bytes(r, "|");
    if (bar == TextView::npos) return false;
    size_t open = find_bytes(r, "[", bar + 1);
    if (open == TextView::npos) return false;
    return find_bytes(r, "]", open + 1) != TextView::npos;
}

// The rest of a line too long to hold is host text with no speaker of its
// own: it is shown, logged and coloured as the line's start was, in the
// same window, and is nothing for the user list.
void process_continued_line() {
    const ReceivedState::Continuation& c = received.rx_continued;
    rx_handle.clear();
    rx_remark = rx_line;
    received.rx_has_speaker = false;
    received.rx_show = c.show;
    received.rx_log = c.log;
    received.rx_highlight = c.highlight;
    if (received.rx_show) window_display(c.window);
    emit_line();
}

void process_line() {
    EnvironmentRecord& env = environment_record;
    chat_hooks.line_received(rx_line.view());
    pointer_hide();
    // The whole line takes the place of what was shown of it.
    take_back_provisional_line();
    forget_secret_echo();
    if (received.rx_continued.on) {
        process_continued_line();
        rx_line.clear();
        received.rx_column = 0;
        received.rx_continued.on = false;
        ++received.lines_done;
        return;
    }
    // The line sent, held back: this line is the host's return of it and
    // takes its place, or the line sent came first.
    ReceivedState::OwnEcho& echo = received.own_echo;
    const bool echo_returned = (echo.held || echo.shown) && !echo.text.empty() &&
                               cut_speaker(rx_line).remark == echo.text.view();
    if (echo.held && echo_returned) echo.held = false;
    show_own_echo();
    // Once the echo has shown, a return of it is shown no more.
    const bool shown_already = echo_returned && echo.shown;
    if (echo_returned) echo.shown = false;

    capture_userlist(rx_line);
    received.rx_show = !shown_already;
    received.rx_log = env.log_mode != 0 && !shown_already;

    const SpeakerCut s = cut_speaker(rx_line);
    if (s.found) clean_handle_into(s.handle, rx_handle);
    else rx_handle.clear();
    rx_remark.set(s.remark);

    // The host's echo of the user's own last remark. An empty remark says
    // nothing about whose it is.
    const bool own = !rx_remark.empty() && rx_remark.view() == last_sent();
    if (!rx_handle.empty() && is_command_line() && !shown_already) {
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
    // Should the line not fit, its rest goes so too.
    received.rx_continued = {false, received.rx_show, received.rx_log, received.rx_highlight, window};
    rx_line.clear();
    received.rx_column = 0;
    ++received.lines_done;
}

void process_line_aside(TextView text) {
    ReceivedState& r = received;
    const Field<256> partial = rx_line;
    const uint16_t column = r.rx_column;
    const ReceivedState::Continuation continued = r.rx_continued;
    const uint8_t lead = r.rx_lead;
    rx_line.clear();
    r.rx_continued.on = false;
    for (size_t i = 0; i < text.size(); i += char_len_at(text, i))
        if (!rx_line.append(text.substr(i, char_len_at(text, i)))) break;
    process_line();
    rx_line = partial;
    r.rx_column = column;
    r.rx_continued = continued;
    r.rx_lead = lead;
}

void emit_line() {
    // A continuation keeps the kind of the line's start.
    if (!received.rx_continued.on) {
        if (rx_handle.empty()) received.rx_highlight = RX_PLAIN;
        else if (is_highlighted(rx_handle)) received.rx_highlight = RX_HIGHLIGHTED_MEMBER;
        else received.rx_highlight = addressed_to_me(rx_remark) == 2 ? RX_ADDRESSED_TO_ME : RX_PLAIN;
    }
    const uint8_t attribute = highlight_attribute(received.rx_highlight);

    TextView text = rx_line.view();
    char piece[FIT_PIECE_MAX];
    while (!text.empty()) {
        const FitCut f = fit_line_into(text, PIECE_COLUMNS, piece);
        // A fitter that takes nothing would never finish the line.
        if (f.used == 0) break;
        text.remove_prefix(f.used);
        if (f.piece_bytes == 0) continue;
        if (received.rx_log && log_state.log_open) write_log_piece(TextView(piece, f.piece_bytes));
        if (!received.rx_show) continue;
        char row_text[ROW_BYTES];
        std::memcpy(row_text, piece, f.piece_bytes);
        std::memset(row_text + f.piece_bytes, ' ', ROW_BYTES - f.piece_bytes);
        if (single_window_mode()) print_stream_row(attribute, TextView(row_text, ROW_BYTES));
        store_line(attribute, TextView(row_text, ROW_BYTES));
    }
}

void defer_stream_rows() { received.stream_deferred = true; }

void draw_waiting_rows() {
    draw_stream_rows();
    draw_window_rows();
}

void draw_stream_rows() {
    const int waiting = received.stream_waiting;
    received.stream_deferred = false;
    received.stream_waiting = 0;
    if (waiting == 0) return;
    const int first = received.stream_first_row;
    const int shown = std::min(waiting, STREAM_LAST_ROW - first + 1);
    scr::scroll_up_by(first, STREAM_LAST_ROW, shown);
    for (int j = 0; j < shown; ++j) {
        const StreamRow& r = received.stream_rows[(waiting - shown + j) % STREAM_ROWS_KEPT];
        print_row_text(STREAM_LAST_ROW - shown + 1 + j, r.attribute, TextView(r.text, r.len));
    }
}

void received_reset() { received = ReceivedState{}; }
