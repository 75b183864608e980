// The conference the host runs: who is in it, how lines are shaped, and what
// the host says back to each line the user sends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pattern.h"

namespace hostsim {

// All texts CP932.
struct Member {
    std::string id;       // 8 bytes, the last five digits
    std::string handle;
    std::string channel = "1";
};

class Conference {
public:
    // pattern and handle CP932.
    Conference(Pattern pattern, std::string user_handle);

    const Pattern& pattern() const { return pattern_; }
    void set_pattern(Pattern p) { pattern_ = std::move(p); }
    const std::string& user_handle() const { return user_handle_; }
    void set_user_handle(std::string h) { user_handle_ = std::move(h); }
    const std::string& user_id() const { return user_id_; }
    void set_echo(bool on) { echo_ = on; }
    bool echo() const { return echo_; }
    // With nobody set, /U finds no one, whatever the member list holds.
    void set_nobody(bool on) { nobody_ = on; }
    bool nobody() const { return nobody_; }
    LineFields& fields() { return fields_; }

    // The others in the conference; the user is listed by /U as well.
    std::vector<Member>& members() { return members_; }
    const std::vector<Member>& members() const { return members_; }
    void add_member(std::string id, std::string handle);
    bool remove_member(std::string_view handle);
    const Member* find_member_by_handle(std::string_view handle) const;

    // A conference line in which handle says text.
    std::string line(std::string_view handle, std::string_view text) const;

    // Host commands are the lines that start with '/'.
    static bool is_command(std::string_view received);

    // What goes back for one received line (without its terminator): each
    // element one line without CR LF, in the order they are to be sent.
    std::vector<std::string> answer(std::string_view received) const;

    // The answer to /U alone.
    std::vector<std::string> user_list() const;

private:
    std::vector<std::string> command(std::string_view received) const;

    Pattern pattern_;
    std::string user_handle_;
    std::string user_id_ = "HRM00100";
    bool echo_ = false;
    bool nobody_ = false;
    LineFields fields_;
    std::vector<Member> members_;
};

// The CP932 texts the host answers with.
namespace reply {
extern const std::string kNobody;      // ◆該当するユーザーはいません◆
extern const std::string kBadCommand;  // コマンドが違います
}  // namespace reply

}  // namespace hostsim
