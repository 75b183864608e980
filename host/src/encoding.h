// Conversion between the UTF-8 used on our side and the Shift-JIS (CP932)
// spoken on the wire, plus the few character-level helpers the host needs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// UTF-8 -> CP932. Characters CP932 cannot express become '?'.
std::string to_cp932(std::string_view utf8);

// CP932 -> UTF-8. Bytes that do not form a CP932 character become '?'.
std::string to_utf8(std::string_view cp932);

// The character code on the wire: Shift-JIS (CP932, the default), UTF-8,
// or EUC-JP with CP932's extra characters (iconv's EUC-JP-MS).
enum class WireCode { sjis, utf8, euc_jp };

// "sjis", "utf-8", "euc-jp"; false for anything else.
bool parse_wire_code(std::string_view name, WireCode& code);

// CP932 -> the wire's code; what the code cannot hold becomes '?'.
std::string cp932_to_wire(WireCode code, std::string_view cp932);
// The wire's code -> CP932; what CP932 cannot hold, and bytes that are no
// character of the code, become '?'.
std::string wire_to_cp932(WireCode code, std::string_view wire);
// UTF-8 -> the wire's code, straight, so that characters CP932 lacks can
// be sent in the codes that have them.
std::string utf8_to_wire(WireCode code, std::string_view utf8);

// True for the first byte of a double-byte CP932 character.
bool is_lead_byte(unsigned char c);

// Splits CP932 text into characters (one or two bytes each). A lead byte at
// the very end stands alone.
std::vector<std::string> split_chars(std::string_view cp932);

// Columns the CP932 text occupies on a character terminal: one per byte.
inline std::size_t columns(std::string_view cp932) { return cp932.size(); }

// Renders UTF-8 text on one line for reports: control bytes become \xNN.
std::string printable(std::string_view utf8);

// Hex dump "41 42 0d" of raw bytes.
std::string hex_bytes(std::string_view bytes);

}  // namespace hostsim
