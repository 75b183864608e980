/*
 * Runs the program under test between two ends that the benchmark plays itself: the user at a
 * terminal pty, and the host on a line that is either a second pty or a telnet connection on the
 * loopback address. The constructor sets up terminal, reader and line before it spawns the child.
 * A caller then waits for the prompt, types or sends bytes, and stops the program; a telnet
 * connection is accepted when the first bytes are sent.
 */
#include "program.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// A listening socket on 127.0.0.1, its port chosen by the system.
int listen_local(int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(fd, 1) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no socket to listen on");
    port = ntohs(a.sin_port);
    return fd;
}

}  // namespace

Program::Program(const ProgramOptions& o) {
    term_ = open_pty(25, 80, false);
    line_ = open_pty(25, 80, true);
    reader_ = std::make_unique<TerminalReader>(term_.master, o.answer_queries);
    Spawn s;
    std::istringstream words(o.wrap);
    // Splits on white space only, with no quoting, so an argument containing a space cannot be
    // passed. The first word becomes argv[0] and gets a full path, because execve does not search
    // PATH.
    for (std::string w; words >> w;) s.argv.push_back(s.argv.empty() ? on_path(w) : w);
    s.argv.push_back(o.dir + "/harumo");
    std::string line_setting = line_.slave_path;
    // The socket must be listening before the child starts; the kernel then completes the
    // program's connect even though the accept comes later, in host_socket().
    if (o.telnet) {
        int port = 0;
        listen_fd_ = listen_local(port);
        line_setting = "telnet:127.0.0.1:" + std::to_string(port);
    }
    s.env = {"PATH=/usr/bin:/bin", "HOME=" + o.dir, "TERM=xterm-256color", "LANG=C.UTF-8",
             "HARUMO_PORT0=" + line_setting, "HARUMO_LOCK_DIR=" + o.dir};
    if (!o.code.empty()) s.env.push_back("HARUMO_CODE0=" + o.code);
    s.dir = o.dir;
    s.tty = term_.slave_path;
    started_ = Clock::now();
    child_ = std::make_unique<Child>(s);
}

Program::~Program() {
    if (child_) child_->stop(patience(1000));
    reader_.reset();
    for (int fd : {host_fd_, listen_fd_})
        if (fd >= 0) ::close(fd);
}

int Program::host_socket() {
    if (host_fd_ >= 0) return host_fd_;
    struct pollfd pf {listen_fd_, POLLIN, 0};
    if (poll(&pf, 1, (int)patience(5000).count()) != 1) throw std::runtime_error("the program did not connect");
    host_fd_ = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (host_fd_ < 0) throw std::runtime_error("the program's connection was lost");
    return host_fd_;
}

Clock::time_point Program::wait_prompt(milliseconds timeout) {
    // patience(1) yields the bare factor, so a factor of 50 turns the default 5000 ms into 250000
    // ms.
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
    const int fd = listen_fd_ >= 0 ? host_socket() : line_.master;
    while (n > 0) {
        // MSG_NOSIGNAL makes a closed connection fail with EPIPE and reach the throw below instead
        // of raising SIGPIPE; EINTR and EAGAIN just repeat the loop with the remaining bytes.
        ssize_t w = listen_fd_ >= 0 ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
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
