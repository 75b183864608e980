/*
 * Converts the settings record to and from a fixed file image of 512 bytes, in which numbers are
 * 16-bit words and texts are blocks with a small header. Encoding and decoding use the same offset
 * table and mirror each other field by field, so a change to one side needs the same change on the
 * other. Both work only on the record and buffer passed in; the two globals are touched here only
 * by the reset.
 */
#include "foundation/settings.h"

#include <cstring>

EnvironmentRecord environment_record;
EnvironmentState environment_state;

namespace {

// Offsets of the file image.
constexpr int OFF_PORT = 0;
// Each number takes two bytes, so the offsets up to the first text go up in steps of 2.
constexpr int OFF_LINE_SPEED = 2;
constexpr int OFF_USE_MOUSE = 4;
constexpr int OFF_SHOW_COMMANDS = 6;
constexpr int OFF_RECEIVE_BELL = 8;
constexpr int OFF_HONORIFIC = 10;
constexpr int OFF_LOG_MODE = 12;
constexpr int OFF_AUTO_WINDOW = 14;
constexpr int OFF_MONOCHROME = 16;
constexpr int OFF_LETTER_SELECT = 18;
constexpr int OFF_FEP_CONTROL = 20;
// A text block is 4 bytes of header plus its N data bytes: 22 + 4 + 80 = 106, the next offset, so
// N may be at most 80 here.
constexpr int OFF_LOG_PATH = 22;
constexpr int OFF_SELECTION_FILE = 106;
constexpr int OFF_HANDLE_DELIMITERS = 190;
constexpr int OFF_ACTIVE_DELIMITER = 274;
constexpr int OFF_DELIMITER_INDEX = 298;
constexpr int OFF_TIME_OPTIONS = 300;
constexpr int OFF_ECHO_MODE = 302;
constexpr int OFF_BACKLOG_LINES = 304;
constexpr int OFF_HIGHLIGHT_TO_ME = 306;
// This block has 429 - 308 = 121 bytes up to the next offset. The words after it lie at odd
// offsets.
constexpr int OFF_RESERVED_BLOCK_A = 308;
constexpr int OFF_RESERVED_WORD_A = 429;
constexpr int OFF_RESERVED_WORD_B = 431;
constexpr int OFF_RESERVED_WORD_C = 433;
constexpr int OFF_RESERVED_WORD_D = 435;
constexpr int OFF_SEND_SELECTED_MEMBER = 437;
constexpr int OFF_RESERVED_BLOCK_B = 439;
// Checks only where the last block ends, 439 + 73 = 512; it does not notice two fields that
// overlap further up.
static_assert(OFF_RESERVED_BLOCK_B + 73 == ENVIRONMENT_SIZE, "the record is 512 bytes");

// Stores the low byte first whatever the host's byte order, and byte by byte because some offsets
// are odd: 0x1234 becomes 34 12.
void put16(uint8_t* out, int off, uint16_t v) {
    out[off] = (uint8_t)(v & 0xFF);
    out[off + 1] = (uint8_t)(v >> 8);
}
uint16_t get16(const uint8_t* in, int off) { return (uint16_t)(in[off] | in[off + 1] << 8); }

// Fills N + 4 bytes from off: length, a start offset of 0, then the data padded with zeros. The
// length must not exceed N, or the copy runs into the next field.
template <int N>
void put_text(uint8_t* out, int off, const Field<N>& f) {
    put16(out, off, f.len);
    put16(out, off + 2, 0);
    std::memset(out + off + 4, 0, N);
    std::memcpy(out + off + 4, f.data, f.len);
}

// A damaged length or start offset is cut so that the text stays inside
// the field's data.
template <int N>
void get_text(const uint8_t* in, int off, Field<N>& f) {
    int len = get16(in, off);
    int start = get16(in, off + 2);
    // The start is cut first, so that N - start cannot go negative. With N = 80, start 70 and
    // length 30 give length 10; start 200 becomes 80 and leaves an empty text.
    if (start > N) start = N;
    if (len > N - start) len = N - start;
    f.set(TextView((const char*)in + off + 4 + start, (size_t)len));
}

}  // namespace

void encode_environment(const EnvironmentRecord& r, uint8_t out[ENVIRONMENT_SIZE]) {
    // Bytes that no field covers come out as zero instead of keeping what the buffer held.
    std::memset(out, 0, ENVIRONMENT_SIZE);
    put16(out, OFF_PORT, (uint16_t)r.port);
    put16(out, OFF_LINE_SPEED, (uint16_t)r.line_speed);
    put16(out, OFF_USE_MOUSE, (uint16_t)r.use_mouse);
    put16(out, OFF_SHOW_COMMANDS, (uint16_t)r.show_commands);
    put16(out, OFF_RECEIVE_BELL, (uint16_t)r.receive_bell);
    put16(out, OFF_HONORIFIC, (uint16_t)r.honorific);
    put16(out, OFF_LOG_MODE, (uint16_t)r.log_mode);
    put16(out, OFF_AUTO_WINDOW, (uint16_t)r.auto_window);
    put16(out, OFF_MONOCHROME, (uint16_t)r.monochrome);
    put16(out, OFF_LETTER_SELECT, (uint16_t)r.letter_select);
    put16(out, OFF_FEP_CONTROL, (uint16_t)r.fep_control);
    put_text(out, OFF_LOG_PATH, r.log_path);
    put_text(out, OFF_SELECTION_FILE, r.selection_file);
    put_text(out, OFF_HANDLE_DELIMITERS, r.handle_delimiters);
    put_text(out, OFF_ACTIVE_DELIMITER, r.active_delimiter);
    put16(out, OFF_DELIMITER_INDEX, (uint16_t)r.delimiter_index);
    put16(out, OFF_TIME_OPTIONS, (uint16_t)r.time_options);
    put16(out, OFF_ECHO_MODE, (uint16_t)r.echo_mode);
    put16(out, OFF_BACKLOG_LINES, (uint16_t)r.backlog_lines);
    put16(out, OFF_HIGHLIGHT_TO_ME, (uint16_t)r.highlight_to_me);
    // The reserved values go through unchanged in both directions, so decoding an image and
    // encoding it again keeps them.
    std::memcpy(out + OFF_RESERVED_BLOCK_A, r.reserved_block_a, sizeof r.reserved_block_a);
    put16(out, OFF_RESERVED_WORD_A, r.reserved_word_a);
    put16(out, OFF_RESERVED_WORD_B, r.reserved_word_b);
    put16(out, OFF_RESERVED_WORD_C, r.reserved_word_c);
    put16(out, OFF_RESERVED_WORD_D, r.reserved_word_d);
    put16(out, OFF_SEND_SELECTED_MEMBER, (uint16_t)r.send_selected_member);
    std::memcpy(out + OFF_RESERVED_BLOCK_B, r.reserved_block_b, sizeof r.reserved_block_b);
}

// Numbers are taken over without a range check; only text lengths and starts are cut.
void decode_environment(const uint8_t in[ENVIRONMENT_SIZE], EnvironmentRecord& r) {
    // The cast to int16_t brings the sign back: -1 is stored as FF FF, read as 65535 and becomes
    // -1 again.
    r.port = (int16_t)get16(in, OFF_PORT);
    r.line_speed = (int16_t)get16(in, OFF_LINE_SPEED);
    r.use_mouse = (int16_t)get16(in, OFF_USE_MOUSE);
    r.show_commands = (int16_t)get16(in, OFF_SHOW_COMMANDS);
    r.receive_bell = (int16_t)get16(in, OFF_RECEIVE_BELL);
    r.honorific = (int16_t)get16(in, OFF_HONORIFIC);
    r.log_mode = (int16_t)get16(in, OFF_LOG_MODE);
    r.auto_window = (int16_t)get16(in, OFF_AUTO_WINDOW);
    r.monochrome = (int16_t)get16(in, OFF_MONOCHROME);
    r.letter_select = (int16_t)get16(in, OFF_LETTER_SELECT);
    r.fep_control = (int16_t)get16(in, OFF_FEP_CONTROL);
    get_text(in, OFF_LOG_PATH, r.log_path);
    get_text(in, OFF_SELECTION_FILE, r.selection_file);
    get_text(in, OFF_HANDLE_DELIMITERS, r.handle_delimiters);
    get_text(in, OFF_ACTIVE_DELIMITER, r.active_delimiter);
    r.delimiter_index = (int16_t)get16(in, OFF_DELIMITER_INDEX);
    r.time_options = (int16_t)get16(in, OFF_TIME_OPTIONS);
    r.echo_mode = (int16_t)get16(in, OFF_ECHO_MODE);
    r.backlog_lines = (int16_t)get16(in, OFF_BACKLOG_LINES);
    r.highlight_to_me = (int16_t)get16(in, OFF_HIGHLIGHT_TO_ME);
    std::memcpy(r.reserved_block_a, in + OFF_RESERVED_BLOCK_A, sizeof r.reserved_block_a);
    r.reserved_word_a = get16(in, OFF_RESERVED_WORD_A);
    r.reserved_word_b = get16(in, OFF_RESERVED_WORD_B);
    r.reserved_word_c = get16(in, OFF_RESERVED_WORD_C);
    r.reserved_word_d = get16(in, OFF_RESERVED_WORD_D);
    r.send_selected_member = (int16_t)get16(in, OFF_SEND_SELECTED_MEMBER);
    std::memcpy(r.reserved_block_b, in + OFF_RESERVED_BLOCK_B, sizeof r.reserved_block_b);
}

// Puts both globals back to their initial values in memory.
void settings_reset() {
    environment_record = EnvironmentRecord{};
    environment_state = EnvironmentState{};
}
