/*
 * Splits a delimiter pattern into opening, separators and closing character, and assembles
 * conference lines from these parts. Everything works on whole CP932 characters, not bytes, so a
 * double-byte character is not mistaken for a delimiter that equals its second byte. Fields are
 * cleaned of the pattern's characters before they are inserted.
 */
#include "pattern.h"

#include <algorithm>

#include "encoding.h"

namespace hostsim {
namespace {

const std::string kNone = "\x96\xb3";  // 無
const std::string kAny = "\x81\x60";   // ～

}  // namespace

std::optional<Pattern> Pattern::parse(std::string_view cp932, std::string* error) {
    std::vector<std::string> chars = split_chars(cp932);
    if (chars.size() < 2) {
        if (error) *error = "a pattern needs at least two characters";
        return std::nullopt;
    }
    Pattern p;
    p.source_ = std::string(cp932);
    p.chars_ = chars;
    p.closing_ = chars.back();
    std::size_t first_sep = 1;
    if (chars.front() == kNone) {
        // No opening character: the line starts with the first field.
    } else if (chars.front() == kAny) {
        p.free_prefix_ = true;
        // With only two characters nothing is left for an anchor: opening_ stays empty and the
        // second character closes.
        if (chars.size() >= 3) {
            p.opening_ = chars[1];
            first_sep = 2;
        }
    } else {
        p.opening_ = chars.front();
    }
    // For "[::]" i takes 1 and 2, giving two ':' separators; the last character is left out
    // because it closes.
    for (std::size_t i = first_sep; i + 1 < chars.size(); ++i) p.separators_.push_back(chars[i]);
    return p;
}

std::string Pattern::strip(std::string_view text) const {
    std::string out;
    for (const std::string& c : split_chars(text))
        if (std::find(chars_.begin(), chars_.end(), c) == chars_.end()) out += c;
    return out;
}

std::string Pattern::field_text(std::string_view text) const {
    std::string out = strip(text);
    if (!out.empty()) return out;
    for (const char* alt : {"0", "x", "-", "_"})
        if (std::find(chars_.begin(), chars_.end(), std::string(alt)) == chars_.end()) return alt;
    return "#";  // the pattern cannot hold all of the above
}

std::string Pattern::line(std::string_view handle, std::string_view text, const LineFields& f) const {
    std::string out;
    if (free_prefix_) {
        // Only the anchor and the closing character would mislead a reader here.
        for (const std::string& c : split_chars(f.prefix))
            if (c != opening_ && c != closing_) out += c;
    }
    out += opening_;
    for (std::size_t i = 0; i < separators_.size(); ++i) {
        std::string_view field = i < f.fields.size() ? std::string_view(f.fields[i]) : std::string_view("00");
        out += field_text(field);
        out += separators_[i];
    }
    out += handle;
    out += closing_;
    out += text;
    return out;
}

}  // namespace hostsim
