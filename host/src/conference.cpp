/*
 * Works out what the host sends back for a line from the user, as CP932 lines without line ends.
 * answer puts the echo first if it is on, then either the reply to a command or the remark shaped
 * by the pattern under the user's own handle. Replies are built from the member list and settings
 * as they stand at the call, and answering changes none of them.
 */
#include "conference.h"

#include <algorithm>

#include "encoding.h"

namespace hostsim {

namespace reply {
const std::string kNobody = to_cp932("◆該当するユーザーはいません◆");
const std::string kBadCommand = to_cp932("コマンドが違います");
}  // namespace reply

namespace {

// Splits off the first blank-separated word of s; s keeps the rest with
// its leading blanks removed.
std::string_view next_word(std::string_view& s) {
    // Blanks may be sought byte by byte, since 20h is never a CP932 trail byte. From "/SEND
    // HRM00101 hi" this returns "/SEND" and leaves "HRM00101 hi", both views of the caller's
    // bytes.
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) {
        s = {};
        return {};
    }
    s.remove_prefix(b);
    std::size_t e = s.find(' ');
    std::string_view w = s.substr(0, e);
    s = e == std::string_view::npos ? std::string_view{} : s.substr(e);
    std::size_t r = s.find_first_not_of(' ');
    s = r == std::string_view::npos ? std::string_view{} : s.substr(r);
    return w;
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace

Conference::Conference(Pattern pattern, std::string user_handle)
    : pattern_(std::move(pattern)), user_handle_(std::move(user_handle)) {}

void Conference::add_member(std::string id, std::string handle) {
    members_.push_back(Member{std::move(id), std::move(handle)});
}

bool Conference::remove_member(std::string_view handle) {
    auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.handle == handle; });
    if (it == members_.end()) return false;
    members_.erase(it);
    return true;
}

// The pointer goes into members_, so it holds only until that list is changed.
const Member* Conference::find_member_by_handle(std::string_view handle) const {
    for (const Member& m : members_)
        if (m.handle == handle) return &m;
    return nullptr;
}

std::string Conference::line(std::string_view handle, std::string_view text) const {
    return pattern_.line(handle, text, fields_);
}

bool Conference::is_command(std::string_view received) { return !received.empty() && received[0] == '/'; }

std::vector<std::string> Conference::answer(std::string_view received) const {
    std::vector<std::string> out;
    // An empty line gives an empty echo line, or nothing at all with echo off.
    if (echo_) out.emplace_back(received);
    if (is_command(received)) {
        for (std::string& l : command(received)) out.push_back(std::move(l));
    } else if (!received.empty()) {
        out.push_back(line(user_handle_, received));
    }
    return out;
}

std::vector<std::string> Conference::user_list() const {
    if (nobody_) return {reply::kNobody};
    std::vector<std::string> out;
    out.push_back("No. CH ID HANDLE");
    int n = 0;
    auto entry = [&](const std::string& ch, const std::string& id, const std::string& handle) {
        out.push_back(std::to_string(++n) + " " + ch + " " + id + " " + handle);
    };
    // The user takes number 1 and counts in the total, so with two others the list ends in 3人.
    entry("1", user_id_, user_handle_);
    for (const Member& m : members_) entry(m.channel, m.id, m.handle);
    out.push_back("--- " + std::to_string(n) + to_cp932("人") + " ---");
    return out;
}

std::vector<std::string> Conference::command(std::string_view received) const {
    std::string_view rest = received;
    // Only the command word is raised to capitals, so /u works and an id keeps its case.
    std::string word = upper(next_word(rest));
    if (word == "/U") return user_list();
    if (word == "/SEND") {
        std::string_view id = next_word(rest);
        // The message must not be empty: "/SEND HRM00101" alone is refused. The id is not looked
        // up among the members.
        if (id.empty() || rest.empty()) return {reply::kBadCommand};
        return {std::string(id) + to_cp932(" にメッセージを送りました")};
    }
    if (word == "/PROF") {
        std::string_view id = next_word(rest);
        if (id.empty()) return {reply::kBadCommand};
        return {std::string(id) + to_cp932(" のプロフィール: 登録されていません")};
    }
    return {reply::kBadCommand};
}

}  // namespace hostsim
