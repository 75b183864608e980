// The flood's bytes: the same for the program and for cat.
#include "benchmarks.h"

namespace bench {

const char* flood_marker() { return "%FLOOD#END%"; }

std::string make_flood(int lines, int speakers, bool utf8) {
    ConferenceText text(12345, speakers);
    std::string out;
    out.reserve((size_t)lines * 96);
    for (int i = 0; i + 1 < lines; ++i) {
        const ConferenceLine l = text.next();
        out += utf8 ? l.utf8 : l.sjis;
        out += "\r\n";
    }
    const ConferenceLine last = text.from(0, flood_marker());
    out += utf8 ? last.utf8 : last.sjis;
    out += "\r\n";
    return out;
}

}  // namespace bench
