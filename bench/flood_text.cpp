// The flood's bytes: the same for the program and for cat.
#include "benchmarks.h"

namespace bench {

const char* flood_marker() { return "%FLOOD#END%"; }

std::string make_flood(int lines, int speakers) {
    ConferenceText text(12345, speakers);
    std::string out;
    out.reserve((size_t)lines * 72);
    for (int i = 0; i + 1 < lines; ++i) {
        out += text.next().sjis;
        out += "\r\n";
    }
    out += text.from(0, flood_marker()).sjis;
    out += "\r\n";
    return out;
}

}  // namespace bench
