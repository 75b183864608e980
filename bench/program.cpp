/*
 * Runs the program as a child between two pseudo-terminals, one its screen and keyboard, the other
 * its raw host line. The constructor opens both, puts the reader on the screen's master and only
 * then spawns. Afterwards type() feeds the keyboard, send_line() and send_raw() the line, and
 * wait_prompt() searches what the reader gathered.
 */
#include "program.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>

#include "patience.h"

namespace bench {

const char* const PROMPT_A = "入力";
const char* const PROMPT_B = "＞";

namespace {

// A command name as execve needs it.
std::string on_path(const std::string& name) {
    if (name.find('/') != std::string::npos) return name;
    for (const char* dir : {"/usr/local/bin", "/usr/bin", "/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return name;
}

}  // namespace

Program::Program(const ProgramOptions& o) {
    term_ = open_pty(25, 80, false);
    line_ = open_pty(25, 80, true);
    reader_ = std::make_unique<TerminalReader>(term_.master, o.answer_queries);
    Spawn s;
    std::istringstream words(o.wrap);
    // Only the first word of wrap is looked up as a command: "nice -n 5" can become /usr/bin/nice,
    // -n, 5, followed by the program's path.
    for (std::string w; words >> w;) s.argv.push_back(s.argv.empty() ? on_path(w) : w);
    s.argv.push_back(o.dir + "/harumo");
    s.env = {"PATH=/usr/bin:/bin", "HOME=" + o.dir, "TERM=xterm-256color", "LANG=C.UTF-8",
             "HARUMO_PORT0=" + line_.slave_path, "HARUMO_LOCK_DIR=" + o.dir};
    if (!o.code.empty()) s.env.push_back("HARUMO_CODE0=" + o.code);
    s.dir = o.dir;
    s.tty = term_.slave_path;
    // Taken before the spawn, so that start-up times include it.
    started_ = Clock::now();
    child_ = std::make_unique<Child>(s);
}

Program::~Program() {
    // The child goes first, while the reader still exists; the ptys close after both, as members.
    if (child_) child_->stop(patience(1000));
    reader_.reset();
}

Clock::time_point Program::wait_prompt(milliseconds timeout) {
    // Offset 0 searches from the first output on, so a prompt already drawn is found too.
    auto hit = reader_->wait_for_pair(PROMPT_A, PROMPT_B, 0, timeout * patience(1).count());
    if (!hit) throw std::runtime_error("the prompt did not appear");
    return hit->at;
}

void Program::type(const std::string& bytes) {
    ssize_t w = ::write(term_.master, bytes.data(), bytes.size());
    if (w != (ssize_t)bytes.size()) throw std::runtime_error("typing failed");
}

void Program::send_line(const std::string& sjis) {
    std::string l = sjis + "\r\n";
    send_raw(l.data(), l.size());
}

void Program::send_raw(const char* p, size_t n) {
    while (n > 0) {
        // A write may take only part of the bytes; p and n then advance by w and the loop sends
        // the rest.
        ssize_t w = ::write(line_.master, p, n);
        if (w > 0) {
            p += w;
            n -= (size_t)w;
        } else if (w < 0 && errno != EINTR && errno != EAGAIN) {
            throw std::runtime_error("the line would not take the bytes");
        }
    }
}

int Program::stop() { return child_->stop(patience(3000)); }

}  // namespace bench
