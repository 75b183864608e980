/*
 * Turns script lines into commands and runs them in order against a ScriptHost. parse_command
 * checks a line, add_line queues the result, and run takes commands from the queue; one that has
 * to wait stays in current_ until finished_waiting reports its end. Received lines collect in
 * inbox_, where the expect commands consume them from the front. run does not sleep: it returns
 * Running and has to be called again, with deadline giving the latest useful moment. A failure
 * while running sets error_, exit_code_ and failed_, and run then returns Failed.
 */
#include "script.h"

#include <cctype>
#include <charconv>

#include "conference.h"
#include "encoding.h"

namespace hostsim {
namespace {

// Bounds the memory of a script that receives much and expects little; beyond this the oldest line
// is dropped.
constexpr std::size_t kInboxLimit = 10000;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim_left(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim_right(std::string_view s) {
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits off the first word; rest keeps what follows, blanks before it removed.
std::string_view take_word(std::string_view& rest) {
    // The returned word is a view into the same text as rest, and is empty when nothing is left.
    rest = trim_left(rest);
    std::size_t e = 0;
    while (e < rest.size() && !is_blank(rest[e])) ++e;
    std::string_view w = rest.substr(0, e);
    rest = trim_left(rest.substr(e));
    return w;
}

// Digits only, so signs are refused. out keeps its value on failure, overflow included, which lets
// callers store a default first.
bool parse_number(std::string_view s, long& out) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

bool parse_switch(std::string_view s, bool& out) {
    if (s == "on") out = true;
    else if (s == "off") out = false;
    else return false;
    return true;
}

// One digit is enough: "d" is 0x0d, and "1b" gives 1 * 16 + 11 = 27.
bool parse_hex_byte(std::string_view s, char& out) {
    if (s.empty() || s.size() > 2) return false;
    unsigned v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = v * 16 + static_cast<unsigned>(d);
    }
    out = static_cast<char>(v);
    return true;
}

// "…[TIMEOUT]" for expect and expect~. A quoted text ("…", with \" and \\)
// is taken as it is; otherwise a last word of digits worth 100 or more is the
// timeout, so that texts such as "/U 1" stay whole.
bool parse_expect_args(std::string_view rest, Command& c, std::string& error) {
    // Set first; the parsing below replaces it only when a valid timeout follows.
    c.number = kDefaultExpectTimeoutMs;
    if (!rest.empty() && rest.front() == '"') {
        std::string text;
        std::size_t i = 1;
        bool closed = false;
        for (; i < rest.size(); ++i) {
            char ch = rest[i];
            if (ch == '\\' && i + 1 < rest.size() && (rest[i + 1] == '"' || rest[i + 1] == '\\')) {
                text.push_back(rest[++i]);
            } else if (ch == '"') {
                closed = true;
                // Moves past the closing quote, so that the tail starts right behind it.
                ++i;
                break;
            } else {
                text.push_back(ch);
            }
        }
        if (!closed) {
            error = "unterminated quoted text";
            return false;
        }
        std::string_view tail = trim_left(trim_right(rest.substr(i)));
        if (!tail.empty() && !parse_number(tail, c.number)) {
            error = "after the quoted text only a timeout in milliseconds may follow";
            return false;
        }
        c.text = std::move(text);
        return true;
    }
    rest = trim_right(rest);
    std::size_t b = rest.size();
    while (b > 0 && !is_blank(rest[b - 1])) --b;
    long t = 0;
    // b > 0 requires a word before the number: "expect 500" waits for the text 500, while "expect
    // hello 500" waits 500 ms for hello. A smaller number, as in "/U 50", stays part of the text.
    if (b > 0 && parse_number(rest.substr(b), t) && t >= 100) {
        c.number = t;
        rest = trim_right(rest.substr(0, b));
    }
    c.text = std::string(rest);
    return true;
}

// HEX... [TIMEOUT]: bytes are one or two hex digits; a last word of three
// or more decimal digits is the timeout.
bool parse_hex_args(std::string_view rest, Command& c, bool allow_timeout, std::string& error) {
    std::vector<std::string_view> words;
    while (!rest.empty()) words.push_back(take_word(rest));
    // A hex byte has at most two digits, so the length alone decides: "41 42 1500" is two bytes
    // and a timeout, while a final "10" is a byte.
    if (allow_timeout && !words.empty() && words.back().size() >= 3 && parse_number(words.back(), c.number)) {
        words.pop_back();
    }
    for (std::string_view w : words) {
        char b;
        if (!parse_hex_byte(w, b)) {
            error = "not a hex byte: ";
            error += w;
            return false;
        }
        c.bytes.push_back(b);
    }
    return true;
}

}  // namespace

// Gives a command, an error, or neither for blank lines and comments. After an error the command
// stays empty.
ParsedLine parse_command(std::string_view line, int line_no) {
    ParsedLine out;
    // Scripts with CR LF line ends keep the CR up to here; it would otherwise become part of the
    // text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = trim_left(line);
    if (rest.empty() || rest.front() == '#') return out;

    Command c;
    c.line_no = line_no;
    // Copied before the name is split off, because error messages quote the whole command.
    c.source = std::string(trim_right(rest));
    std::string name(take_word(rest));
    std::string& error = out.error;
    using Op = Command::Op;
    // The need_ helpers also refuse anything after the argument, so "sleep 100 200" is an error.
    auto need_number = [&](const char* what) {
        std::string_view w = take_word(rest);
        if (!parse_number(w, c.number) || !rest.empty()) error = std::string("expects ") + what;
    };
    auto need_switch = [&]() {
        std::string_view w = take_word(rest);
        if (!parse_switch(w, c.on) || !rest.empty()) error = "expects on or off";
    };
    auto need_nothing = [&]() {
        if (!rest.empty()) error = "takes no arguments";
    };

    if (name == "send") {
        c.op = Op::Send;
        // Blanks at the end are kept and sent; those between the command and the text are gone.
        c.text = std::string(rest);
    } else if (name == "say" || name == "sayto") {
        c.op = name == "say" ? Op::Say : Op::SayTo;
        c.word = std::string(take_word(rest));
        c.text = std::string(rest);
        if (c.word.empty()) error = "expects a handle and a text";
    } else if (name == "raw") {
        c.op = Op::Raw;
        // The general message is used only when parsing succeeded with no bytes, so a precise "not
        // a hex byte" is not overwritten.
        if (parse_hex_args(rest, c, false, error) && c.bytes.empty()) error = "expects hex bytes";
    } else if (name == "expect" || name == "expect~") {
        c.op = name == "expect" ? Op::Expect : Op::ExpectContains;
        parse_expect_args(rest, c, error);
    } else if (name == "expect-bytes") {
        c.op = Op::ExpectBytes;
        c.number = kDefaultExpectTimeoutMs;
        parse_hex_args(rest, c, true, error);
    } else if (name == "sleep") {
        c.op = Op::Sleep;
        need_number("a time in milliseconds");
    } else if (name == "echo") {
        c.op = Op::Echo;
        need_switch();
    } else if (name == "pattern") {
        c.op = Op::Pattern;
        // Only emptiness is checked here. Whether the pattern is valid shows when the command is
        // executed.
        c.text = std::string(trim_right(rest));
        if (c.text.empty()) error = "expects a pattern";
    } else if (name == "handle") {
        c.op = Op::Handle;
        c.word = std::string(take_word(rest));
        if (c.word.empty() || !rest.empty()) error = "expects one handle";
    } else if (name == "nobody") {
        c.op = Op::Nobody;
        need_switch();
    } else if (name == "member") {
        c.op = Op::Member;
        c.word = std::string(take_word(rest));
        c.text = std::string(take_word(rest));
        if (c.word.empty() || c.text.empty() || !rest.empty()) error = "expects an ID and a handle";
    } else if (name == "flood") {
        c.op = Op::Flood;
        need_number("a number of lines");
    } else if (name == "hangup") {
        c.op = Op::Hangup;
        need_nothing();
    } else if (name == "quit") {
        c.op = Op::Quit;
        need_nothing();
    } else {
        error = "unknown command '" + name + "'";
    }
    if (!error.empty()) {
        std::string where = "script line " + std::to_string(line_no) + ": ";
        if (error.rfind("unknown command", 0) == 0) error = where + error;
        else error = where + name + ": " + error + " (" + c.source + ")";
        return out;
    }
    out.command = std::move(c);
    return out;
}

// With defer_errors a bad line is queued as an Invalid command, so the commands before it still
// run and it fails in its turn. Otherwise the error is recorded at once, nothing is queued and the
// result is false.
bool Script::add_line(std::string_view utf8, int line_no, bool defer_errors) {
    ParsedLine p = parse_command(utf8, line_no);
    if (!p.error.empty() && defer_errors) {
        Command bad;
        bad.op = Command::Op::Invalid;
        bad.line_no = line_no;
        bad.text = p.error;
        pending_.push_back(std::move(bad));
        return true;
    }
    if (!p.error.empty()) {
        error_ = p.error;
        exit_code_ = 2;
        return false;
    }
    if (p.command) pending_.push_back(std::move(*p.command));
    return true;
}

void ScriptHost::send_text(std::string_view utf8) { send_line(to_cp932(utf8)); }

void Script::received(std::string raw, std::string wire) {
    // An empty wire stands for the same bytes as raw. expect compares raw, expect-bytes compares
    // wire.
    if (wire.empty()) wire = raw;
    inbox_.push_back(Received{std::move(raw), std::move(wire)});
    if (inbox_.size() > kInboxLimit) inbox_.pop_front();
}

void Script::fail(const Command& c, const std::string& what, int code) {
    error_ = "script line " + std::to_string(c.line_no) + ": " + what;
    exit_code_ = code;
    failed_ = true;
}

// Lists the lines the current expect has passed over, which helps to spot a near miss.
// expect-bytes adds nothing to seen_.
std::string Script::timeout_message(const Command& c) const {
    std::string what;
    switch (c.op) {
    case Command::Op::Expect: what = "expect \"" + c.text + "\""; break;
    case Command::Op::ExpectContains: what = "expect~ \"" + c.text + "\""; break;
    default: what = "expect-bytes " + hex_bytes(c.bytes); break;
    }
    std::string m = what + ": no such line within " + std::to_string(c.number) + " ms; ";
    if (seen_.empty()) return m + "no lines were received meanwhile";
    m += std::to_string(seen_.size()) + " line(s) received meanwhile:";
    for (const std::string& s : seen_) m += "\n  \"" + s + "\"";
    return m;
}

// Needs current_ to be set. It also returns true after a failure, so the caller has to look at
// failed_ before treating the command as done.
bool Script::finished_waiting(Clock::time_point now, ScriptHost& host) {
    const Command& c = *current_;
    using Op = Command::Op;
    switch (c.op) {
    case Op::Sleep:
        return now >= started_ + Millis(c.number);
    case Op::Flood:
    case Op::Hangup:
        // These have no time limit; they last as long as the host is busy.
        return !host.busy();
    case Op::Expect:
    case Op::ExpectContains: {
        // Compared in both codes: a character CP932 lacks turns into '?' here, so the text still
        // matches a line in which it arrived as '?'.
        std::string want_cp932 = to_cp932(c.text);
        while (!inbox_.empty()) {
            std::string raw = std::move(inbox_.front().raw);
            inbox_.pop_front();
            std::string text = to_utf8(raw);
            bool hit = c.op == Op::Expect
                           ? (text == c.text || raw == want_cp932)
                           : (text.find(c.text) != std::string::npos || raw.find(want_cp932) != std::string::npos);
            // Lines behind the match stay in the inbox for the next expect, while those before it
            // are used up.
            if (hit) return true;
            seen_.push_back(printable(text));
        }
        break;
    }
    case Op::ExpectBytes:
        // Only the next line counts. Unlike expect, a different line is not skipped but fails the
        // script at once.
        if (!inbox_.empty()) {
            std::string raw = std::move(inbox_.front().wire);
            inbox_.pop_front();
            if (raw == c.bytes) return true;
            fail(c, "expect-bytes " + hex_bytes(c.bytes) + ": the next line received was " +
                        (raw.empty() ? std::string("empty") : hex_bytes(raw)) + " (\"" + printable(to_utf8(raw)) +
                        "\")",
                 1);
            return true;
        }
        break;
    default:
        return true;
    }
    // Reached only after the inbox has been searched, so a line already received still counts when
    // run is called late.
    if (now >= started_ + Millis(c.number)) {
        fail(c, timeout_message(c), 1);
        return true;
    }
    return false;
}

// Carries out the command and returns true if run has to wait for its end. False means it is
// finished or has failed, which failed_ tells apart.
bool Script::execute(const Command& c, ScriptHost& host) {
    using Op = Command::Op;
    Conference& conf = host.conference();
    switch (c.op) {
    case Op::Send:
        host.send_text(c.text);
        return false;
    case Op::Say:
    case Op::SayTo:
        host.send_line(conf.line(to_cp932(c.word), to_cp932(c.text)));
        return false;
    case Op::Raw:
        host.send_raw(c.bytes);
        return false;
    case Op::Echo:
        conf.set_echo(c.on);
        return false;
    case Op::Nobody:
        conf.set_nobody(c.on);
        return false;
    case Op::Handle:
        conf.set_user_handle(to_cp932(c.word));
        return false;
    case Op::Member:
        conf.add_member(to_cp932(c.word), to_cp932(c.text));
        return false;
    case Op::Pattern: {
        std::string why;
        auto p = Pattern::parse(to_cp932(c.text), &why);
        if (!p) {
            // Status 2 marks a mistake in the script, while an expectation that was not met ends
            // with 1.
            fail(c, "pattern \"" + c.text + "\": " + why, 2);
            return false;
        }
        conf.set_pattern(std::move(*p));
        return false;
    }
    case Op::Flood:
        host.flood(c.number);
        return true;
    case Op::Hangup:
        host.hangup();
        return true;
    case Op::Quit:
        return false;
    case Op::Invalid:
        // The text already starts with the script line number; fail() would add it a second time.
        error_ = c.text;
        exit_code_ = 2;
        failed_ = true;
        return false;
    case Op::Sleep:
    case Op::Expect:
    case Op::ExpectContains:
    case Op::ExpectBytes:
        return true;
    }
    return false;
}

// Commands that need no waiting are executed one after another within a single call.
Script::State Script::run(Clock::time_point now, ScriptHost& host) {
    for (;;) {
        if (failed_) return State::Failed;
        if (current_) {
            bool done = finished_waiting(now, host);
            if (failed_) return State::Failed;
            if (!done) return State::Running;
            current_.reset();
            seen_.clear();
        }
        // An empty queue ends the script only when no more input is coming; until then add_line
        // may still supply commands.
        if (pending_.empty()) return input_done_ ? State::Finished : State::Running;
        Command c = std::move(pending_.front());
        pending_.pop_front();
        // Handled before execute, so commands queued behind quit are not run.
        if (c.op == Command::Op::Quit) return State::Quit;
        bool waits = execute(c, host);
        if (failed_) return State::Failed;
        if (waits) {
            current_ = std::move(c);
            // The time limit counts from here. The loop then checks the command straight away, so
            // a line already in the inbox can satisfy it within the same call.
            started_ = now;
        }
    }
}

// Flood and hangup give no time, because they end with the host's work and not with the clock.
std::optional<Clock::time_point> Script::deadline() const {
    if (!current_) return std::nullopt;
    switch (current_->op) {
    case Command::Op::Sleep:
    case Command::Op::Expect:
    case Command::Op::ExpectContains:
    case Command::Op::ExpectBytes:
        return started_ + Millis(current_->number);
    default:
        return std::nullopt;
    }
}

}  // namespace hostsim
