/*
 * Runs a host that talks to one front end over a pty, a socket or standard input and output, in a
 * single loop around ppoll. Bytes read from the line pass through the telnet layer if there is
 * one, are cut into lines, and go to the conference for answers, then to the demo and the script.
 * Replies, script output and floods are only queued on the line; advance() flushes them on each
 * turn and decides when to close or exit. Hangup and quit share one delivery timer,
 * settled_since_, which is reset whenever either begins.
 */
#include "server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "encoding.h"
#include "socket_line.h"
#include "stdio_line.h"

namespace hostsim {
namespace {

// Set by the handler and read at the top of advance(), which then ends the program with code 0. A
// handler may do little more than write a flag of this type.
volatile sig_atomic_t g_stop = 0;

void on_stop_signal(int) { g_stop = 1; }

constexpr Millis kAbsentRetry{100};
// Upper limit on waiting for output to be read, for a hangup as well as for quitting; a front end
// that stops reading delays either by two seconds at most.
constexpr Millis kDrainLimit{2000};
constexpr Millis kDeliveryCheck{10};
constexpr Millis kSettle{50};
constexpr std::size_t kFloodHighWater = 64 * 1024;

// The conference the scripted mode starts with, besides the user.
void add_default_members(Conference& conf) {
    conf.add_member("HRM00101", to_cp932("花子"));
    conf.add_member("HRM00102", "Taro");
}

// Throws from the constructor's initializer list, so a bad pattern ends construction before a line
// object exists.
Pattern pattern_or_throw(const std::string& utf8) {
    std::string why;
    auto p = Pattern::parse(to_cp932(utf8), &why);
    if (!p) throw std::invalid_argument("pattern \"" + utf8 + "\": " + why);
    return *p;
}

}  // namespace

// opt_ is declared before conf_ and rng_, so it is filled before their initializers read it;
// changing the member order in the class would break this.
Server::Server(Options opt)
    : opt_(std::move(opt)),
      conf_(pattern_or_throw(opt_.pattern), to_cp932(opt_.handle)),
      rng_(opt_.seed ? *opt_.seed : std::random_device{}()) {
    if (opt_.stdio) {
        line_ = std::make_unique<StdioLine>();
    } else if (!opt_.listen.empty()) {
        line_ = std::make_unique<SocketLine>(opt_.listen);
    } else {
        auto pty = std::make_unique<PtyMaster>();
        // line_ owns the object; pty_ is a second pointer kept for slave_path(). It stays null for
        // the other kinds of line, and setup() then makes no link.
        pty_ = pty.get();
        line_ = std::move(pty);
    }
    if (opt_.telnet) telnet_.emplace();
    conf_.set_echo(opt_.echo);
    conf_.set_nobody(opt_.nobody);
    // The demo's seed is drawn from rng_, so a given seed option fixes both the demo's seed and
    // the numbers floods draw afterwards.
    if (opt_.demo) demo_.emplace(conf_, static_cast<unsigned>(rng_()));
    else add_default_members(conf_);
}

Server::~Server() {
    remove_link();
    if (log_) std::fclose(log_);
}

void Server::remove_link() {
    if (!link_made_) return;
    char target[PATH_MAX];
    ssize_t n = readlink(opt_.link.c_str(), target, sizeof target - 1);
    // The link is deleted only if it still points at our own slave, so one that another process
    // has since put in its place stays. readlink() adds no terminator, hence the explicit length
    // n.
    if (n >= 0 && pty_ && std::string(target, static_cast<std::size_t>(n)) == pty_->slave_path())
        unlink(opt_.link.c_str());
    link_made_ = false;
}

void Server::log(char direction, std::string_view utf8) {
    if (!log_) return;
    std::fprintf(log_, "%c %s\n", direction, printable(utf8).c_str());
    std::fflush(log_);
}

// Bytes go out as given, with no code conversion, line end or telnet escaping. Like the other
// senders it logs before looking at the line, so the log also shows what was dropped while the
// line was closed.
void Server::send_raw(std::string bytes) {
    log('>', to_utf8(bytes));
    if (line_->is_open()) line_->queue(bytes);
}

void Server::send_line(std::string cp932) {
    log('>', to_utf8(cp932));
    if (!line_->is_open()) return;
    std::string wire = cp932_to_wire(opt_.code, cp932) + "\r\n";
    // Escaping comes last because it has to work on the bytes as they will travel, after
    // conversion to the wire's code.
    line_->queue(telnet_ ? TelnetPeer::escape(wire) : wire);
}

void Server::send_text(std::string_view utf8) {
    // Only an sjis wire takes the way through CP932. For other codes the text is converted
    // straight from UTF-8, so characters that CP932 lacks are not lost on the way.
    if (opt_.code == WireCode::sjis) return send_line(to_cp932(utf8));
    log('>', utf8);
    if (!line_->is_open()) return;
    std::string wire = utf8_to_wire(opt_.code, utf8) + "\r\n";
    line_->queue(telnet_ ? TelnetPeer::escape(wire) : wire);
}

// Only marks the hangup; advance() closes the line once delivering() says the output has been read
// or the deadline has passed. Until then busy() stays true.
void Server::hangup() {
    if (!line_->is_open()) return;
    hangup_pending_ = true;
    hangup_deadline_ = Clock::now() + kDrainLimit;
    settled_since_.reset();
}

// Returns 0, or 2 after printing the reason. A script file is parsed in full before the line is
// opened, so a bad line in it stops the program before a front end can connect.
int Server::setup() {
    if (!opt_.log.empty()) {
        log_ = std::fopen(opt_.log.c_str(), "a");
        if (!log_) {
            std::fprintf(stderr, "harumo-host: %s: %s\n", opt_.log.c_str(), std::strerror(errno));
            return 2;
        }
    }
    if (opt_.script && *opt_.script != "-") {
        std::ifstream in(*opt_.script, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "harumo-host: cannot read script %s\n", opt_.script->c_str());
            return 2;
        }
        script_.emplace();
        std::string line;
        int no = 0;
        while (std::getline(in, line)) {
            if (!script_->add_line(line, ++no)) {
                std::fprintf(stderr, "harumo-host: %s: %s\n", opt_.script->c_str(), script_->error().c_str());
                return 2;
            }
        }
        script_->end_of_input();
    } else if (opt_.script) {
        script_.emplace();
        script_fd_ = STDIN_FILENO;
    }
    // Without a script this is true from the start, so the rules for ending in advance() apply at
    // once.
    script_done_ = !script_;

    try {
        line_->open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "harumo-host: %s\n", e.what());
        return 2;
    }
    if (!opt_.link.empty() && pty_) {
        struct stat st{};
        // lstat() looks at the link itself, so a dangling one left behind is found and replaced,
        // while a real file or directory is refused.
        if (lstat(opt_.link.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                std::fprintf(stderr, "harumo-host: %s exists and is not a symbolic link\n", opt_.link.c_str());
                return 2;
            }
            unlink(opt_.link.c_str());  // left over from an earlier run
        }
        if (symlink(pty_->slave_path().c_str(), opt_.link.c_str()) != 0) {
            std::fprintf(stderr, "harumo-host: cannot link %s: %s\n", opt_.link.c_str(), std::strerror(errno));
            return 2;
        }
        link_made_ = true;
    }
    // In stdio mode standard output is the line itself, and the announcement would end up among
    // the front end's data.
    if (!opt_.stdio) {
        std::printf("%s\n", line_->announcement().c_str());
        std::fflush(stdout);
    }
    return 0;
}

void Server::take_line(std::string wire, Clock::time_point now) {
    std::string raw = wire_to_cp932(opt_.code, wire);
    std::string utf8 = opt_.code == WireCode::utf8 ? wire : to_utf8(raw);
    log('<', utf8);
    if (!opt_.quiet) {
        std::printf("recv %s\n", printable(utf8).c_str());
        std::fflush(stdout);
    }
    // Answers are queued before the script hears of the line, so whatever the script sends in
    // response comes after them. raw is moved away last, once the conference and the demo have
    // read it.
    for (std::string& l : conf_.answer(raw)) send_line(std::move(l));
    if (demo_ && !raw.empty() && !Conference::is_command(raw)) demo_->user_remark(raw, now);
    if (script_) script_->received(std::move(raw), std::move(wire));
}

void Server::take_bytes(const std::string& data, Clock::time_point now) {
    // Lines end in CR; LF and CR LF are taken too.
    for (char c : data) {
        // "a\r\nb\n" gives "a" at the CR, skips the LF because after_cr_ is set, and gives "b" at
        // the second LF. after_cr_ and inbuf_ outlive the call, so a CR LF or a line split over
        // two reads works too.
        if (c == '\r' || (c == '\n' && !after_cr_)) {
            take_line(std::move(inbuf_), now);
            inbuf_.clear();
        } else if (c != '\n') {
            inbuf_.push_back(c);
        }
        after_cr_ = c == '\r';
    }
}

void Server::connected(Clock::time_point now) {
    if (telnet_) {
        std::vector<std::string> seen;
        line_->queue(telnet_->start(conf_.echo(), seen));
        // Each entry holds the log direction in its first character and the text from the third
        // on; substr(2) would throw on an entry shorter than two characters.
        for (const std::string& s : seen) log(s[0], s.substr(2));
        conf_.set_echo(telnet_->echo());
    }
    if (demo_) demo_->connected(now, *this);
}

void Server::take_received(const std::string& data, Clock::time_point now) {
    if (!telnet_) {
        take_bytes(data, now);
        return;
    }
    std::string text, reply;
    std::vector<std::string> seen;
    telnet_->receive(data, text, reply, seen);
    for (const std::string& s : seen) log(s[0], s.substr(2));
    if (!reply.empty()) line_->queue(reply);
    // Set before the text is handled, so lines that arrive in the same read as a change of echo
    // are answered under the new setting.
    conf_.set_echo(telnet_->echo());
    if (!text.empty()) take_bytes(text, now);
}

void Server::read_pty(Clock::time_point now, bool hup) {
    if (!line_->is_open()) return;
    std::string data;
    bool there = line_->read_available(data);
    // Data counts as presence, so a peer that wrote and left between two looks still gets
    // connected() before its lines are taken.
    bool present = line_->peer_present() || !data.empty();
    if (present && !was_present_) connected(now);
    if (!data.empty()) take_received(data, now);
    // A hangup that reads as "nothing yet" must not make us spin on POLLHUP.
    if (there && hup) line_->peer_gone();
    present = line_->peer_present();
    // When the peer leaves, its unfinished line is dropped so that it cannot run into the next
    // connection's first line, and the linger time starts.
    if (!present && was_present_) {
        absent_since_ = now;
        inbuf_.clear();
        after_cr_ = false;
    }
    was_present_ = present;
}

void Server::take_script_text(std::string_view text) {
    script_buf_.append(text);
    std::size_t start = 0;
    // Only complete lines are passed on: "a\nb" queues "a" and keeps "b" for the next read. The
    // views point into script_buf_, so it is trimmed only after the loop.
    for (std::size_t nl; (nl = script_buf_.find('\n', start)) != std::string::npos; start = nl + 1) {
        script_->add_line(std::string_view(script_buf_).substr(start, nl - start), ++script_line_no_, true);
    }
    script_buf_.erase(0, start);
}

void Server::read_script_input() {
    char buf[4096];
    ssize_t n = ::read(script_fd_, buf, sizeof buf);
    // Interrupted or empty reads are tried again after the next poll; any other error falls
    // through and is treated like end of input.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n > 0) {
        take_script_text(std::string_view(buf, static_cast<std::size_t>(n)));
        return;
    }
    // End of input: a last line without its newline still counts.
    if (!script_buf_.empty()) take_script_text("\n");
    script_->end_of_input();
    script_fd_ = -1;
}

bool Server::delivering(Clock::time_point now, Clock::time_point deadline) {
    if (!line_->is_open() || !line_->peer_present() || now >= deadline) return false;
    if (line_->pending() > 0 || line_->unread_by_peer() > 0) {
        settled_since_.reset();
        return true;
    }
    // The kernel hands written bytes on to the slave a moment later: only
    // an input queue that stays empty for a while means all has been read.
    if (!settled_since_) settled_since_ = now;
    // If the queues are first seen empty at 0 ms, this stays true until 50 ms. Unread bytes seen
    // at 30 ms clear the start, and the 50 ms count again from the next empty look.
    return now < *settled_since_ + kSettle;
}

std::optional<int> Server::advance(Clock::time_point now) {
    if (g_stop) return 0;
    for (int round = 0; round < 8; ++round) {
        bool changed = false;
        if (hangup_pending_) {
            line_->flush();
            if (!delivering(now, hangup_deadline_)) {
                line_->close();
                hangup_pending_ = false;
                was_present_ = false;
                changed = true;
            }
        }
        // Topping up stops at 64 KiB pending, so a long flood doesn't pile up in memory. On a
        // closed line send_line() queues nothing, so the count runs down to zero here instead of
        // keeping busy() true for good.
        while (flood_left_ > 0 && (line_->pending() < kFloodHighWater || !line_->is_open())) {
            send_line(flood_line(conf_, rng_));
            if (--flood_left_ == 0) changed = true;
        }
        if (script_ && !script_done_ && !quitting_) {
            switch (script_->run(now, *this)) {
            case Script::State::Running:
                break;
            case Script::State::Finished:
                script_done_ = true;
                break;
            case Script::State::Failed:
                std::fprintf(stderr, "harumo-host: %s\n", script_->error().c_str());
                exit_code_ = script_->exit_code();
                [[fallthrough]];
            case Script::State::Quit:
                // Let the front end have what was sent before going.
                quitting_ = true;
                quit_deadline_ = now + kDrainLimit;
                settled_since_.reset();
                changed = true;
                break;
            }
        }
        if (!changed) break;
    }
    if (demo_) demo_->tick(now, *this, line_->is_open() && line_->peer_present());
    line_->flush();

    if (quitting_) {
        if (delivering(now, quit_deadline_)) return std::nullopt;
        return exit_code_;
    }
    if (script_done_ && !demo_) {
        if (!line_->is_open()) return 0;  // hung up: nothing left to serve
        // With the default of 5000 ms, a front end that left at 10 s ends the program at 15 s
        // unless it returns. One that never came is waited for without limit.
        if (line_->ever_present() && !line_->peer_present() && now >= absent_since_ + Millis(opt_.linger_ms)) return 0;
    }
    return std::nullopt;
}

int Server::run() {
    struct sigaction sa{};
    sa.sa_handler = SIG_IGN;
    // With SIGPIPE ignored, writing to a connection the peer has closed gives an error instead of
    // killing the process.
    sigaction(SIGPIPE, &sa, nullptr);
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigset_t stops, during_poll;
    sigemptyset(&stops);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        sigaction(s, &sa, nullptr);
        sigaddset(&stops, s);
    }
    // The stop signals get through only while we wait in ppoll, so none is
    // missed between a check and the wait.
    sigprocmask(SIG_BLOCK, &stops, &during_poll);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigdelset(&during_poll, s);

    if (int rc = setup()) return rc;

    Clock::time_point now = Clock::now();
    absent_since_ = now;
    if (demo_) demo_->start(now);
    if (line_->peer_present()) {  // standard input and output: there from the start
        connected(now);
        was_present_ = true;
    }

    for (;;) {
        now = Clock::now();
        if (auto rc = advance(now)) return *rc;

        // One hour is just the upper bound; each running timer below can only bring the wake-up
        // forward.
        Clock::time_point wake = now + std::chrono::hours(1);
        auto sooner = [&](Clock::time_point t) { wake = std::min(wake, t); };
        if (script_ && !script_done_)
            if (auto d = script_->deadline()) sooner(*d);
        if (demo_) sooner(demo_->deadline());
        // Nothing signals that the front end has read its input: look again soon.
        if (hangup_pending_ || quitting_) sooner(now + kDeliveryCheck);
        // An absent peer's descriptor is left out of the poll set, so its return is noticed only
        // by looking every 100 ms.
        if (line_->is_open() && !line_->peer_present()) {
            sooner(now + kAbsentRetry);
            if (script_done_ && line_->ever_present()) sooner(absent_since_ + Millis(opt_.linger_ms));
        }

        pollfd fds[2];
        nfds_t nfds = 0;
        int pty_slot = -1, script_slot = -1;
        if (line_->is_open() && line_->peer_present()) {
            pty_slot = static_cast<int>(nfds);
            // POLLOUT is asked for only while output is pending; an idle line is nearly always
            // writable and would end each wait at once. The writing itself is done by flush() in
            // advance().
            fds[nfds++] = pollfd{line_->fd(), static_cast<short>(POLLIN | (line_->pending() ? POLLOUT : 0)), 0};
        }
        if (script_fd_ >= 0) {
            script_slot = static_cast<int>(nfds);
            fds[nfds++] = pollfd{script_fd_, POLLIN, 0};
        }
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(wake - now);
        // ppoll() rejects a negative timeout, which a deadline already past would give. Otherwise
        // 1500000000 ns splits into 1 s and 500000000 ns.
        if (left.count() < 0) left = {};
        timespec ts{static_cast<time_t>(left.count() / 1000000000), static_cast<long>(left.count() % 1000000000)};
        int r = ppoll(fds, nfds, &ts, &during_poll);
        // A stop signal ends the wait with EINTR; the loop then comes round to advance(), which
        // sees g_stop.
        if (r < 0 && errno != EINTR) {
            std::fprintf(stderr, "harumo-host: poll: %s\n", std::strerror(errno));
            return 2;
        }
        now = Clock::now();
        if (line_->is_open()) {
            if (pty_slot < 0) {
                read_pty(now, false);  // the peer was away: see whether it is back
            } else if (r > 0 && (fds[pty_slot].revents & (POLLIN | POLLHUP | POLLERR))) {
                read_pty(now, (fds[pty_slot].revents & (POLLHUP | POLLERR)) != 0);
            }
        }
        if (script_slot >= 0 && r > 0 && fds[script_slot].revents) {
            // POLLNVAL means the descriptor is not open. It would be reported again on each poll,
            // so the script input is ended and dropped from the set.
            if (fds[script_slot].revents & POLLNVAL) {
                script_->end_of_input();
                script_fd_ = -1;
            } else {
                read_script_input();
            }
        }
    }
}

}  // namespace hostsim
