/*
 * Finds the server programs, runs them behind a listener, and makes the system user who logs in to
 * them. A script's list of paths becomes a map, from which a test builds the argv for the
 * listener. The listener is a forked child that forks again for each connection, so the test
 * process keeps just its pid and port. What has to be undone is held in fields that stop() and
 * remove() reset, so a second call does nothing.
 */
#include "e2e/real_servers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace e2e {

std::string random_password() {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string out = "Pw";
    // The 31 characters leave out i, l, o, 0 and 1, which are easily mistaken for one another;
    // with "Pw" in front the result has 12.
    for (int i = 0; i < 10; ++i) out += "abcdefghjkmnpqrstuvwxyz23456789"[(unsigned char)urandom.get() % 31];
    return out;
}
namespace {

// The pointers lead into v's own strings, so v must outlive the result unchanged; the null at the
// end marks the end of the list for execve.
std::vector<char*> c_strings(const Strings& v) {
    std::vector<char*> out;
    for (const std::string& s : v) out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

std::string random_text(int n) {
    static const char letters[] = "abcdefghijkmnopqrstuvwxyz23456789";
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    std::string out;
    for (int i = 0; i < n; ++i) out += letters[(unsigned char)urandom.get() % (sizeof letters - 1)];
    return out;
}

}  // namespace

std::map<std::string, std::string> real_server_programs(std::string* why) {
    const std::string dir = std::string(HARUMO_BUILD_DIR) + "/real-servers";
    const std::string script = std::string(HARUMO_SOURCE_DIR) + "/scripts/real-servers.sh";
    Strings env = clean_environment();
    env.push_back("DEBIAN_FRONTEND=noninteractive");
    CommandResult r = run_command({script, dir}, env, std::chrono::minutes(5));
    std::map<std::string, std::string> out;
    if (!r.exited_ok()) {
        *why = script + " failed (" + describe_status(r.status) + "): " + r.out;
        return out;
    }
    std::ifstream f(dir + "/paths");
    std::string line;
    while (std::getline(f, line)) {
        size_t eq = line.find('=');
        if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    for (const char* name : {"busybox", "telnetd", "dropbear", "dropbearkey", "ssh"})
        if (out[name].empty() || access(out[name].c_str(), X_OK) != 0) {
            *why = std::string("no ") + name + " after " + script;
            return {};
        }
    return out;
}

bool InetdServer::start(const Strings& argv, const Strings& env, const std::string& log_path, std::string* why,
                        int at_port) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)at_port);
    const int reuse = 1;
    if (listener >= 0) setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t len = sizeof a;
    // Listening begins before the fork, so a client may connect as soon as start() returns. For a
    // requested port 0, getsockname() fills in the one picked.
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        *why = std::string("listening: ") + strerror(errno);
        if (listener >= 0) ::close(listener);
        return false;
    }
    port_ = ntohs(a.sin_port);
    int log = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    std::vector<char*> args = c_strings(argv), envp = c_strings(env);
    pid_t pid = fork();
    if (pid < 0) {
        *why = std::string("fork: ") + strerror(errno);
        ::close(listener);
        return false;
    }
    if (pid == 0) {
        // The listener and its servers in a process group of their own, so
        // that stop() ends them all.
        setpgid(0, 0);
        signal(SIGCHLD, SIG_IGN);  // servers that end are reaped by the system
        for (;;) {
            int c = ::accept(listener, nullptr, nullptr);
            if (c < 0) {
                if (errno == EINTR) continue;
                _exit(1);
            }
            if (fork() == 0) {
                // An ignored signal stays ignored across execve; a server that waits for its own
                // children needs the default back.
                signal(SIGCHLD, SIG_DFL);
                dup2(c, 0);
                dup2(c, 1);
                if (log >= 0) dup2(log, 2);
                execve(args[0], args.data(), envp.data());
                _exit(127);
            }
            ::close(c);
        }
    }
    // Set in the parent as well as in the child: whichever runs first, the group exists before
    // stop() signals it.
    setpgid(pid, pid);
    pid_ = pid;
    ::close(listener);
    if (log >= 0) ::close(log);
    return true;
}

void InetdServer::stop() {
    // Without this guard a pid_ of -1 would make kill(-pid_) signal process 1.
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A group outlives its leader while a member remains, so this reaches servers that outlasted
    // the SIGTERM. The waitpid below merely fails if the loop has already reaped the listener.
    kill(-pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

bool TestUser::make(const std::string& password, const std::map<std::string, std::string>& files, std::string* why) {
    name_ = "hrm" + random_text(8);
    char dir[] = "/tmp/harumo-user-XXXXXX";
    if (!mkdtemp(dir)) {
        *why = "mkdtemp failed";
        return false;
    }
    home_ = dir;
    chmod(home_.c_str(), 0755);
    const Strings env = clean_environment();
    CommandResult r = run_command({"useradd", "-M", "-d", home_, "-s", "/bin/bash", name_}, env);
    if (!r.exited_ok()) {
        *why = "useradd: " + r.out;
        // With no account made, the cleared name keeps remove() from running userdel; home_ stays
        // set so that the directory is still deleted. The later failures keep the name, because
        // the account exists by then.
        name_.clear();
        return false;
    }
    r = run_command({"sh", "-c", "echo " + shell_quote(name_ + ":" + password) + " | chpasswd -c SHA512"}, env);
    if (!r.exited_ok()) {
        *why = "chpasswd: " + r.out;
        return false;
    }
    for (const auto& [file, text] : files) {
        std::ofstream(home_ + "/" + file) << text;
    }
    // Comes after the files are written, so that they become the user's too; the bare colon
    // selects the user's login group.
    r = run_command({"chown", "-R", name_ + ":", home_}, env);
    if (!r.exited_ok()) {
        *why = "chown: " + r.out;
        return false;
    }
    return true;
}

void TestUser::remove() {
    if (!name_.empty()) {
        // Forced: a session of the user that a server left may still end.
        run_command({"userdel", "-f", name_}, clean_environment());
        name_.clear();
    }
    if (!home_.empty()) {
        std::error_code ec;
        // The error_code form does not throw on failure, which matters because the destructor ends
        // up here.
        std::filesystem::remove_all(home_, ec);
        home_.clear();
    }
}

}  // namespace e2e
