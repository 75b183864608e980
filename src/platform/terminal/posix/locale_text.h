// Text in the encoding of a locale, for what the program prints before it
// takes the terminal.
#pragma once
#include <string>
#include <string_view>

namespace px {

// The Shift-JIS text in the character set named by codeset (as the locale
// names it: "UTF-8", "EUC-JP", "SHIFT_JIS", ...). A character the set has no
// form of becomes "?". UTF-8 serves the plain C locale (its set has no
// Japanese at all) and a set that cannot be converted to.
std::string for_codeset(std::string_view sjis, std::string_view codeset);

}  // namespace px
