// Conference lines: "[ch1:12:Taro]hello" and its relatives, shaped by the
// handle-delimiter pattern the front end is configured with.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// Texts filled in before the handle. All CP932.
struct LineFields {
    std::string prefix = "12:00 ";                 // what stands before a "～" pattern's anchor
    std::vector<std::string> fields{"ch1", "12"};  // one per separator; "00" past the end
};

class Pattern {
public:
    // Parses a CP932 pattern. On failure returns nothing and says why in *error.
    static std::optional<Pattern> parse(std::string_view cp932, std::string* error = nullptr);

    // The CP932 conference line (without CR LF) in which handle says text.
    std::string line(std::string_view handle, std::string_view text,
                     const LineFields& fields = LineFields{}) const;

    const std::string& source() const { return source_; }
    bool free_prefix() const { return free_prefix_; }
    const std::string& opening() const { return opening_; }
    const std::vector<std::string>& separators() const { return separators_; }
    const std::string& closing() const { return closing_; }

private:
    // text with every character of the pattern taken out, so that a reader
    // splitting the line at those characters still finds the handle.
    std::string strip(std::string_view text) const;
    // The same for a field, which must not come out empty.
    std::string field_text(std::string_view text) const;

    std::string source_;
    bool free_prefix_ = false;
    std::string opening_;  // empty: none
    std::vector<std::string> separators_;
    std::string closing_;
    std::vector<std::string> chars_;
};

}  // namespace hostsim
