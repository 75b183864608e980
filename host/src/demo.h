// Demo mode: a lively conference at a human pace, and the random lines the
// scripted flood sends.
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clock.h"

namespace hostsim {

class Conference;

class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void send_line(std::string cp932) = 0;  // the line plus CR LF
};

// A conference line from one of the members (or a stand-in when there are
// none), mixing ASCII and Japanese, 20 to 79 columns wide.
std::string flood_line(const Conference& conf, std::mt19937& rng);

class Demo {
public:
    Demo(Conference& conf, unsigned seed);

    // Fills the conference with the members present at the start.
    void start(Clock::time_point now);
    // The front end has opened the line.
    void connected(Clock::time_point now, LineSink& out);
    // The user said something (CP932, not a host command).
    void user_remark(std::string_view text, Clock::time_point now);
    // Sends whatever is due. Nothing is said while no one listens.
    void tick(Clock::time_point now, LineSink& out, bool listening);
    Clock::time_point deadline() const;

private:
    struct Person {
        std::string handle;  // CP932
        std::string id;
        bool present = false;
    };

    std::string fill(std::string_view utf8_template, const Person* speaker);
    Person* pick_present(const Person* except = nullptr);
    void chatter(LineSink& out);
    void join_or_leave(LineSink& out);
    void sync_members();
    Millis pace();

    Conference& conf_;
    std::mt19937 rng_;
    std::vector<Person> people_;
    Clock::time_point next_{};
    std::vector<std::pair<Clock::time_point, std::string>> due_;  // replies waiting for their moment
    // The front end knows the user's handle once the user's own remark has
    // come back under it: from then on remarks naming the user show as
    // addressed to the user, so the first remark is always answered by name.
    bool user_spoke_ = false;
};

}  // namespace hostsim
