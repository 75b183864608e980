/*
 * Builds, reads and changes the 512-byte settings record in memory, and moves it to and from disk.
 * defaults() starts from zeros and lays the number and text tables over them; from_bytes() takes
 * what read_file() returned. A text field opens with two words, so text() and set_text() go
 * through word() and set_word(), which alone handle the byte order.
 */
#include "e2e/env_record.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace e2e {

using namespace env_offset;

const std::vector<EnvWord>& default_words() {
    static const std::vector<EnvWord> words = {
        {"port", kPort, 0},
        {"line_speed", kLineSpeed, 0},
        {"use_mouse", kUseMouse, 0},
        {"show_commands", kShowCommands, 1},
        {"receive_bell", kReceiveBell, 2},
        {"honorific", kHonorific, 1},
        {"log_mode", kLogMode, 2},
        {"auto_window", kAutoWindow, 1},
        {"monochrome", kMonochrome, 0},
        {"letter_select", kLetterSelect, 0},
        {"fep_control", kFepControl, 0},
        {"delimiter_index", kDelimiterIndex, 2},
        {"time_options", kTimeOptions, 3},
        {"echo_mode", kEchoMode, 1},
        {"backlog_lines", kBacklogLines, 200},
        {"highlight_to_me", kHighlightToMe, 1},
        {"send_selected_member", kSendSelectedMember, 0},
    };
    return words;
}

std::vector<EnvText> default_texts(const std::string& program_dir) {
    return {
        {"log_path", kLogPath, 80, program_dir},
        {"selection_file", kSelectionFile, 80, program_dir + "CHAT.SEL"},
        // "(,) [::] ～<>"
        {"handle_delimiters", kHandleDelimiters, 80, "(,) [::] \x81\x60<>"},
        // the second pattern of the list, taken at the start of the run
        {"active_delimiter", kActiveDelimiter, 20, "[::]"},
    };
}

const std::vector<std::pair<size_t, size_t>>& reserved_ranges() {
    // The gap is the word kSendSelectedMember in bytes 437 and 438; the first range starts right
    // after the word at 306.
    static const std::vector<std::pair<size_t, size_t>> ranges = {{308, 437}, {439, 512}};
    return ranges;
}

EnvRecord EnvRecord::defaults(const std::string& program_dir) {
    EnvRecord r;
    for (const EnvWord& w : default_words()) r.set_word(w.offset, w.value);
    for (const EnvText& t : default_texts(program_dir)) r.set_text(t.offset, t.capacity, t.value);
    return r;
}

std::optional<std::string> EnvRecord::read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

EnvRecord EnvRecord::from_bytes(const std::string& bytes) {
    EnvRecord r;
    // The record keeps its 512 bytes whatever comes in: 100 bytes fill the start and leave 412
    // zeros, and of 600 bytes the last 88 are dropped.
    r.bytes_.replace(0, std::min(bytes.size(), kSize), bytes.substr(0, kSize));
    return r;
}

uint16_t EnvRecord::word(size_t offset) const {
    // Without the unsigned casts a byte from 0x80 up would be negative where char is signed and
    // spoil the high byte: C8 00 must give 200.
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes_[offset]) |
                                 (static_cast<unsigned char>(bytes_[offset + 1]) << 8));
}

void EnvRecord::set_word(size_t offset, uint16_t value) {
    bytes_[offset] = static_cast<char>(value & 0xFF);
    bytes_[offset + 1] = static_cast<char>(value >> 8);
}

std::string EnvRecord::text(size_t offset, size_t capacity) const {
    size_t len = word(offset), start = word(offset + 2);
    if (start + len > capacity) return "<bad field: length " + std::to_string(len) + ", start " +
                                      std::to_string(start) + ">";
    return bytes_.substr(offset + 4 + start, len);
}

void EnvRecord::set_text(size_t offset, size_t capacity, const std::string& sjis) {
    // Text beyond the capacity is cut, so the next field stays whole. "[::]" at 274 puts 4 at 274,
    // 0 at 276 and the characters at 278 to 281; older bytes after them stay.
    size_t len = std::min(sjis.size(), capacity);
    set_word(offset, static_cast<uint16_t>(len));
    set_word(offset + 2, 0);
    bytes_.replace(offset + 4, len, sjis.substr(0, len));
}

bool EnvRecord::write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes_.data(), static_cast<std::streamsize>(bytes_.size()));
    return static_cast<bool>(out);
}

}  // namespace e2e
