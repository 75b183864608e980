/*
 * Runs one tmux command per operation against a private server and hands back what tmux printed.
 * start brings up the session, the output log and the size check, in that order; keys and captures
 * then address the same session by its fixed name. A shared helper puts the socket, configuration
 * and environment in front of each command.
 */
#include "e2e/tmux_pane.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>

namespace e2e {
namespace {

constexpr const char* kTarget = "e2e";

std::atomic<int> g_servers{0};

}  // namespace

// The process id separates test programs running side by side, the counter separates panes within
// one: the second pane of process 4711 gets "harumo-e2e-4711-2".
TmuxPane::TmuxPane()
    : socket_("harumo-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++g_servers)),
      env_(clean_environment()) {}

TmuxPane::~TmuxPane() {
    if (!started_) return;
    tmux({"kill-server"});
    // The server leaves its socket behind.
    if (!socket_path_.empty()) unlink(socket_path_.c_str());
}

CommandResult TmuxPane::tmux(Strings args) {
    Strings argv{"tmux", "-u", "-L", socket_};
    // Empty until start has chosen the path. The server's own options must stand before args,
    // whose first word is the tmux command.
    if (!conf_.empty()) {
        argv.push_back("-f");
        argv.push_back(conf_);
    }
    argv.insert(argv.end(), args.begin(), args.end());
    return run_command(argv, env_);
}

bool TmuxPane::start(const std::string& command, const std::string& dir, const std::string& output_log,
                     std::string* error) {
    // No status line (the pane is the whole 80×25), no user configuration.
    conf_ = dir + "/tmux.conf";
    {
        // The inner block closes the file, so its text is on disk before tmux reads it.
        std::ofstream conf(conf_);
        conf << "set -g status off\n";
    }
    CommandResult r = tmux({"new-session", "-d", "-s", kTarget, "-x", std::to_string(kCols), "-y",
                            std::to_string(kRows), "-c", dir, "sh", "-c", command});
    if (!r.exited_ok()) {
        *error = "tmux new-session: " + describe_status(r.status) + ": " + r.out;
        return false;
    }
    // Set before the later steps: format gives an empty text without it, and the destructor must
    // kill the server even when one of them fails.
    started_ = true;
    socket_path_ = format("#{socket_path}");
    r = tmux({"pipe-pane", "-t", kTarget, "cat >> " + shell_quote(output_log)});
    if (!r.exited_ok()) {
        *error = "tmux pipe-pane: " + describe_status(r.status) + ": " + r.out;
        return false;
    }
    // Tests address screen cells by row and column, so the size tmux really gave is compared, as
    // "80x25".
    std::string size = format("#{pane_width}x#{pane_height}");
    if (size != std::to_string(kCols) + "x" + std::to_string(kRows)) {
        *error = "the pane is " + size + ", not " + std::to_string(kCols) + "x" + std::to_string(kRows);
        return false;
    }
    return true;
}

void TmuxPane::resize(int cols, int rows) {
    tmux({"resize-window", "-t", kTarget, "-x", std::to_string(cols), "-y", std::to_string(rows)});
}

void TmuxPane::send_keys(const std::string& key) { tmux({"send-keys", "-t", kTarget, key}); }

void TmuxPane::send_keys(const Strings& keys) {
    Strings args{"send-keys", "-t", kTarget};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
}

void TmuxPane::type(const std::string& utf8) { tmux({"send-keys", "-t", kTarget, "-l", utf8}); }

void TmuxPane::send_bytes(const std::string& bytes) {
    Strings args{"send-keys", "-t", kTarget, "-H"};
    char hex[4];
    // Unsigned, so that byte E0h prints as "e0" and is not sign-extended past two digits; hex has
    // room for those and the ending zero.
    for (unsigned char c : bytes) {
        std::snprintf(hex, sizeof hex, "%02x", c);
        args.push_back(hex);
    }
    tmux(args);
}

void TmuxPane::signal_channel(const std::string& channel) { tmux({"wait-for", "-S", channel}); }

std::string TmuxPane::capture_raw() {
    if (!started_) return {};
    // -N keeps the blanks at the ends of rows, and their attributes.
    CommandResult r = tmux({"capture-pane", "-p", "-e", "-N", "-t", kTarget});
    return r.exited_ok() ? r.out : std::string();
}

ScreenGrid TmuxPane::capture() { return parse_capture(capture_raw(), kRows, kCols, locale_); }

void TmuxPane::set_locale(const std::string& name, const std::string& locpath) {
    for (std::string& e : env_)
        if (e.rfind("LC_ALL=", 0) == 0) e = "LC_ALL=" + name;
    env_.push_back("LOCPATH=" + locpath);
    locale_ = name;
}

std::string TmuxPane::format(const std::string& fmt) {
    if (!started_) return {};
    CommandResult r = tmux({"display-message", "-p", "-t", kTarget, fmt});
    std::string out = r.out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

bool TmuxPane::alternate_screen() { return format("#{alternate_on}") == "1"; }

}  // namespace e2e
