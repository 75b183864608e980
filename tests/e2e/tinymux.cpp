/*
 * Runs a real TinyMUX server for the tests and speaks to it as a player over telnet. MuxGame
 * builds a game directory, forks the server into its own process group, and counts it as started
 * only when a MuxPlayer has seen the welcome screen. MuxPlayer gathers raw bytes in one buffer,
 * strips and answers the telnet commands in them, and appends the rest to the text that wait_for
 * searches. Nothing is read in the background: option replies go out only while a wait is running.
 * A game has to be started before characters are created, and a player connected before logging
 * in.
 */
#include "e2e/tinymux.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "e2e/harness.h"
#include "e2e/loopback_hosts.h"

namespace e2e {
namespace {

// Unsigned, because byte 255 held in a signed char would compare as -1. The parser relies on WILL,
// WONT, DO and DONT being the consecutive values 251 to 254.
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kCharset = 42, kRequest = 1, kAccepted = 2, kRejected = 3;

// The game's settings: its files in data/, its texts in text/, listening
// on the loopback address only, no name looked up for an address, and
// pages free (a new character has too few pennies for them).
std::string game_config(int port) {
    // The paths are relative to the game's directory, which the child makes its working directory
    // before it starts the server. Only the port differs between attempts.
    return "input_database data/netmux.db\n"
           "output_database data/netmux.db.new\n"
           "crash_database data/netmux.db.CRASH\n"
           "game_dir_file data/netmux.dir\n"
           "game_pag_file data/netmux.pag\n"
           "mail_database data/mail.db\n"
           "comsys_database data/comsys.db\n"
           "port " +
           std::to_string(port) +
           "\n"
           "ip_address 127.0.0.1\n"
           "hostnames no\n"
           "page_cost 0\n"
           "mud_name HarumoTest\n";
}

// Does not block. A true result has also reaped the child, so the pid must not be signalled or
// waited for as that child afterwards.
bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// The caller owns the descriptor returned; -1 means that no connection was made.
int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

// ---- the game ----

bool MuxGame::start(const std::string& netmux, const std::string& game_template, std::string* why) {
    dir_ = std::make_unique<DriveDir>();
    if (!dir_->ok()) {
        *why = "cannot make the game's directory";
        return false;
    }
    // The server starts its helpers as bin/NAME and reads its texts from
    // text/; the database is made afresh in data/ on the first start.
    namespace fs = std::filesystem;
    // One error code runs through the four steps: the first failure skips the others, so the
    // message tells of the step that failed.
    std::error_code ec;
    fs::create_symlink(fs::path(netmux).parent_path(), dir_->path("bin"), ec);
    if (!ec) fs::create_directory_symlink(fs::path(game_template) / "text", dir_->path("text"), ec);
    if (!ec) fs::create_directory(dir_->path("data"), ec);
    if (!ec) fs::create_directory(dir_->path("log"), ec);
    if (ec) {
        *why = "making the game in " + dir_->dir() + ": " + ec.message();
        return false;
    }
    // The port is free when asked for but may be taken before the server
    // binds it; then the server ends and another port is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = closed_port();
        if (port == 0) {
            *why = "no free port on 127.0.0.1";
            return false;
        }
        if (start_at(netmux, port, why)) return true;
        // A failed attempt can leave a live server behind. It has to be gone before the next one
        // overwrites pid_ and the settings. After three failures, why holds the last attempt's
        // reason.
        stop_server();
    }
    return false;
}

// Returns false with the child possibly still running, when it never listened or sent no welcome
// screen; the caller must then call stop_server.
bool MuxGame::start_at(const std::string& netmux, int port, std::string* why) {
    if (!dir_->write("netmux.conf", game_config(port))) {
        *why = "cannot write the game's settings";
        return false;
    }
    const std::string out = dir_->path("server.out"), bin = std::filesystem::path(netmux).parent_path().string();
    // Taken before the fork, so that the child can tell whether its parent is still the test.
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("fork: ") + strerror(errno);
        return false;
    }
    if (pid == 0) {
        // The server and its helpers in a process group of their own; the
        // server ends with the test should the test die first.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // Had the test died before the prctl call, no signal would ever come; a changed parent pid
        // reveals that case.
        if (getppid() != parent) _exit(1);
        if (chdir(dir_->dir().c_str()) != 0) _exit(126);
        int null = ::open("/dev/null", O_RDONLY);
        // Appending keeps the output of earlier attempts, and lets stdout and stderr share the
        // file without overwriting each other.
        int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(null, 0);
        dup2(log, 1);
        dup2(log, 2);
        const std::string library = "LD_LIBRARY_PATH=" + bin;
        char* const argv[] = {const_cast<char*>(netmux.c_str()), const_cast<char*>("-c"),
                              const_cast<char*>("netmux.conf"), const_cast<char*>("-p"),
                              const_cast<char*>("netmux.pid"), const_cast<char*>("-e"),
                              const_cast<char*>("log"), nullptr};
        // This is the whole environment: none of the test's own variables reach the server.
        char* const envp[] = {const_cast<char*>(library.c_str()), const_cast<char*>("PATH=/usr/bin:/bin"),
                              const_cast<char*>("LANG=C"), nullptr};
        // The working directory has changed by now, so a relative netmux path would be looked up
        // from the game's directory.
        execve(argv[0], argv, envp);
        _exit(127);
    }
    // Set by parent and child alike, so the group exists whichever runs first; stop_server signals
    // the group by this number.
    setpgid(pid, pid);
    pid_ = pid;
    port_ = port;
    // Ready once a connection gets the welcome screen.
    bool ended = false;
    const bool listening = wait_until(
        [&] {
            // Looked at before connecting, so that a server that died ends the wait at once
            // instead of using up the 20 s. The pid is reaped here, and -1 makes stop_server leave
            // it alone.
            if (exited(pid_)) {
                ended = true;
                pid_ = -1;
                return true;
            }
            int fd = connect_loopback(port);
            if (fd < 0) return false;
            ::close(fd);
            return true;
        },
        20s);
    if (ended || !listening) {
        *why = std::string("the server ") + (ended ? "ended" : "did not listen within 20 s") + " on port " +
               std::to_string(port) + "; its log:\n" + log();
        return false;
    }
    // An accepted connection alone could come from another program that took the port; the welcome
    // text shows that the game answers.
    MuxPlayer probe;
    if (!probe.connect(port, false, why)) {
        *why += "; the server's log:\n" + log();
        return false;
    }
    return true;
}

void MuxGame::stop_server() {
    // Without this guard, a pid_ of 0 would signal the test's own process group, and -1 would turn
    // into process 1.
    if (pid_ <= 0) return;
    // The server saves its database on SIGTERM and ends; the group's
    // helpers are ended with it.
    kill(-pid_, SIGTERM);
    wait_until([this] { return exited(pid_); }, 5s);
    kill(-pid_, SIGKILL);
    int status = 0;
    // Collects a server that needed SIGKILL. If the wait above has reaped it already, this fails
    // at once and the result is ignored.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

// The server goes first, because it still writes its database into the directory while ending.
// After this log() returns an empty string.
void MuxGame::stop() {
    stop_server();
    dir_.reset();
    port_ = 0;
}

void MuxGame::keep() {
    if (dir_) dir_->keep();
}

std::string MuxGame::log() const {
    if (!dir_) return "";
    std::string out = dir_->read("server.out").value_or("");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_->path("log"), ec))
        out += dir_->read("log/" + entry.path().filename().string()).value_or("");
    return out;
}

// Waits for the goodbye before returning, so the new character has been disconnected by the time a
// caller logs in with it.
bool MuxGame::create_character(const std::string& name, const std::string& password, std::string* why) {
    MuxPlayer p;
    if (!p.connect(port_, false, why)) return false;
    p.send_line("create " + name + " " + password);
    if (!p.wait_for("Limbo")) {
        *why = "no room after \"create " + name + "\"; the server sent:\n" + p.received();
        return false;
    }
    p.send_line("QUIT");
    if (!p.wait_for("*** TinyMUX Disconnected ***")) {
        *why = "no goodbye after QUIT; the server sent:\n" + p.received();
        return false;
    }
    return true;
}

// ---- a player ----

bool MuxPlayer::connect(int port, bool utf8, std::string* why) {
    // Clears everything left from an earlier connection, so one object can connect repeatedly
    // without matching old text or half a command.
    close();
    utf8_ = utf8;
    utf8_agreed_ = false;
    pending_.clear();
    text_.clear();
    found_ = 0;
    fd_ = connect_loopback(port);
    if (fd_ < 0) {
        *why = "cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno);
        return false;
    }
    if (!wait_for("Welcome to TinyMUX")) {
        *why = "no welcome screen; the server sent:\n" + text_;
        return false;
    }
    // The agreement may already have come with the welcome screen or may follow it, so reading
    // goes on until subnegotiation sets the flag.
    if (utf8 && !wait_until(
                    [this] {
                        read_some(20);
                        return utf8_agreed_;
                    },
                    5s)) {
        *why = "UTF-8 was never agreed";
        return false;
    }
    return true;
}

bool MuxPlayer::log_in(const std::string& name, const std::string& password, std::string* why) {
    send_line("connect " + name + " " + password);
    if (wait_for("Limbo")) return true;
    *why = "no room after \"connect " + name + "\"; the server sent:\n" + text_;
    return false;
}

void MuxPlayer::send_line(const std::string& text) { send_raw(text + "\r\n"); }

// Searches only text after the previous match, so one occurrence never satisfies two waits. A
// five-letter word found at offset 10 moves found_ to 15. On a timeout found_ stays put, and the
// same text can be searched again.
bool MuxPlayer::wait_for(const std::string& text, std::chrono::milliseconds timeout) {
    size_t at = std::string::npos;
    wait_until(
        [&] {
            read_some(20);
            at = text_.find(text, found_);
            return at != std::string::npos;
        },
        timeout);
    if (at == std::string::npos) return false;
    found_ = at + text.size();
    return true;
}

void MuxPlayer::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Makes at most one read, after waiting up to wait_ms for data. When the server closes the
// connection, fd_ becomes -1 and later calls return at once, while the text received stays
// searchable.
void MuxPlayer::read_some(int wait_ms) {
    if (fd_ < 0) return;
    struct pollfd pf {fd_, POLLIN, 0};
    if (poll(&pf, 1, wait_ms) <= 0) return;
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0) take(std::string(buf, static_cast<size_t>(n)));
    else if (n == 0) close();
}

// Commands may be split between reads, so an incomplete one stays in pending_ for the next call.
// If "Hi" 255 253 arrives, the text gains "Hi" and two bytes remain; when 42 follows, answer(253,
// 42) runs and the buffer empties.
void MuxPlayer::take(const std::string& bytes) {
    pending_ += bytes;
    size_t i = 0;
    while (i < pending_.size()) {
        const unsigned char c = static_cast<unsigned char>(pending_[i]);
        if (c != kIac) {
            text_ += static_cast<char>(c);
            ++i;
            continue;
        }
        if (i + 1 >= pending_.size()) break;
        const unsigned char command = static_cast<unsigned char>(pending_[i + 1]);
        if (command == kIac) {
            text_ += static_cast<char>(kIac);
            i += 2;
        } else if (command >= kWill) {
            if (i + 2 >= pending_.size()) break;
            answer(command, static_cast<unsigned char>(pending_[i + 2]));
            i += 3;
        } else if (command == kSb) {
            std::string body;
            size_t j = i + 2;
            bool whole = false;
            // Needs two bytes in view to tell the closing IAC SE from a doubled IAC. Without the
            // end, body is dropped and rebuilt from the start on the next call.
            while (j + 1 < pending_.size()) {
                const unsigned char b = static_cast<unsigned char>(pending_[j]);
                if (b == kIac && static_cast<unsigned char>(pending_[j + 1]) == kSe) {
                    whole = true;
                    break;
                }
                body += static_cast<char>(b);
                j += (b == kIac) ? 2 : 1;  // IAC IAC stands for one FFh
            }
            if (!whole) break;
            subnegotiation(body);
            i = j + 2;
        } else {
            i += 2;  // GA, EOR, NOP and the rest carry nothing for a player
        }
    }
    pending_.erase(0, i);
}

// Agrees to CHARSET alone, and only for a UTF-8 player: DO 42 then gets WILL 42, otherwise WONT
// 42. WONT and DONT get no reply, which keeps the two sides from answering each other endlessly.
void MuxPlayer::answer(unsigned char command, unsigned char option) {
    const bool wanted = utf8_ && option == kCharset;
    std::string reply = {static_cast<char>(kIac), 0, static_cast<char>(option)};
    if (command == kDo) reply[1] = static_cast<char>(wanted ? kWill : kWont);
    else if (command == kWill) reply[1] = static_cast<char>(wanted ? kDo : kDont);
    else return;  // the option is off on both sides already
    send_raw(reply);
}

void MuxPlayer::subnegotiation(const std::string& body) {
    if (body.size() < 3 || static_cast<unsigned char>(body[0]) != kCharset ||
        static_cast<unsigned char>(body[1]) != kRequest)
        return;
    // REQUEST, a separator, then the names the server offers, each
    // followed by the separator but the last.
    const char separator = body[2];
    // Starts with one empty name, and each separator opens another: ";UTF-8;LATIN-1" gives "UTF-8"
    // and "LATIN-1".
    std::vector<std::string> names(1);
    for (size_t k = 3; k < body.size(); ++k) {
        if (body[k] == separator) names.emplace_back();
        else names.back() += body[k];
    }
    std::string reply = {static_cast<char>(kIac), static_cast<char>(kSb), static_cast<char>(kCharset)};
    bool offered = false;
    for (const std::string& n : names) offered = offered || strcasecmp(n.c_str(), "UTF-8") == 0;
    if (utf8_ && offered) {
        reply += static_cast<char>(kAccepted);
        reply += "UTF-8";
        // Set as soon as the acceptance is composed, since the accepting side expects no further
        // confirmation; this ends the wait in connect.
        utf8_agreed_ = true;
    } else {
        reply += static_cast<char>(kRejected);
    }
    reply += {static_cast<char>(kIac), static_cast<char>(kSe)};
    send_raw(reply);
}

void MuxPlayer::send_raw(const std::string& bytes) {
    // MSG_NOSIGNAL makes a connection closed by the server an error here instead of a SIGPIPE that
    // would end the test program.
    if (fd_ >= 0) ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

}  // namespace e2e
