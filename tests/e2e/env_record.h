// CHAT.ENV as the tests write and read it: 512 bytes, little-endian 16-bit
// words, text fields of a length word, a start word and the data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

namespace env_offset {
constexpr size_t kPort = 0, kLineSpeed = 2, kUseMouse = 4, kShowCommands = 6, kReceiveBell = 8,
                 kHonorific = 10, kLogMode = 12, kAutoWindow = 14, kMonochrome = 16, kLetterSelect = 18,
                 kFepControl = 20, kLogPath = 22, kSelectionFile = 106, kHandleDelimiters = 190,
                 kActiveDelimiter = 274, kDelimiterIndex = 298, kTimeOptions = 300, kEchoMode = 302,
                 kBacklogLines = 304, kHighlightToMe = 306, kSendSelectedMember = 437;
}  // namespace env_offset

struct EnvWord {
    const char* name;
    size_t offset;
    uint16_t value;
};

struct EnvText {
    const char* name;
    size_t offset;
    size_t capacity;
    std::string value;  // Shift-JIS
};

class EnvRecord {
public:
    static constexpr size_t kSize = 512;

    EnvRecord() : bytes_(kSize, '\0') {}
    // The record a first run makes for a program in program_dir (DOS form,
    // ending in "\"), with the active pattern as the run leaves it.
    static EnvRecord defaults(const std::string& program_dir);
    // The whole file; nothing when it cannot be read.
    static std::optional<std::string> read_file(const std::string& path);
    static EnvRecord from_bytes(const std::string& bytes);

    uint16_t word(size_t offset) const;
    void set_word(size_t offset, uint16_t value);
    // The text of a field, honouring its start word; "<bad field>" when
    // length and start do not fit the capacity.
    std::string text(size_t offset, size_t capacity) const;
    void set_text(size_t offset, size_t capacity, const std::string& sjis);

    bool write(const std::string& path) const;
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// The number fields a first run stores and their values.
const std::vector<EnvWord>& default_words();
// The text fields of a first run for a program in program_dir.
std::vector<EnvText> default_texts(const std::string& program_dir);
// Byte ranges [first, last) that are reserved and stay zero in a new record.
const std::vector<std::pair<size_t, size_t>>& reserved_ranges();

}  // namespace e2e
