// Conference lines as the host sends them, "[ch1:12:taro]remark" with the
// default handle-delimiter pattern: a mix of ASCII and Japanese, 20 to 79
// columns, in Shift-JIS on the wire and in UTF-8 for comparison with what a
// terminal is sent.
//
// The texts use lower-case ASCII, digits and Japanese only, so that the
// benchmark's markers (upper case and '%') and typed keys (upper case) are
// found in the program's output only where they were put.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct ConferenceLine {
    std::string sjis;  // without CR LF
    std::string utf8;
    int columns = 0;
};

class ConferenceText {
public:
    // Lines from the first speakers only, when given (0: all of them).
    explicit ConferenceText(uint32_t seed, int speakers_used = 0);
    // A line of 20 to 79 columns; a tag, if given, starts the remark (where
    // every layout shows it on the line's first row).
    ConferenceLine next(const std::string& tag = "");
    // A line from a given speaker.
    ConferenceLine from(int speaker, const std::string& remark);
    static int speakers();

private:
    uint32_t rand();
    uint32_t state_;
    int speakers_used_;
};

// UTF-8 to Shift-JIS (CP932); throws on a character without a form.
std::string to_sjis(const std::string& utf8);
// Display columns of a UTF-8 text of ASCII and full-width characters.
int columns_of(const std::string& utf8);

}  // namespace bench
