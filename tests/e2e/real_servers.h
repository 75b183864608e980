// Real servers for the end-to-end tests, programs no one here wrote:
// busybox's and inetutils' telnetd and dropbear, found (or installed, or
// unpacked into the build tree) by scripts/real-servers.sh, each started
// by a test on 127.0.0.1 at an ephemeral port and stopped afterwards; and
// a user of the system with a password for them to log in.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>

#include "e2e/process.h"

namespace e2e {

// The programs by name (busybox, telnetd, dropbear, dropbearkey, ssh),
// after scripts/real-servers.sh has made them available; empty (and why)
// when that failed.
std::map<std::string, std::string> real_server_programs(std::string* why);

// Listens on 127.0.0.1 at a port the system picks and, as inetd does,
// runs argv for each connection with the connection as its standard
// input and output; its standard error goes to log_path.
class InetdServer {
public:
    InetdServer() = default;
    InetdServer(const InetdServer&) = delete;
    InetdServer& operator=(const InetdServer&) = delete;
    ~InetdServer() { stop(); }

    // at_port: listen there (a server started again where it was); 0: a
    // port the system picks.
    bool start(const Strings& argv, const Strings& env, const std::string& log_path, std::string* why,
               int at_port = 0);
    int port() const { return port_; }
    // Ends the listener and every server it started that is still there.
    void stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

// A password of 12 letters and digits, new each time, for a test's user.
std::string random_password();

// A user made for one test: a new name, the password given, a home of its
// own with the files given (name → text) and bash as its shell; removed
// with its home again at the end.
class TestUser {
public:
    TestUser() = default;
    TestUser(const TestUser&) = delete;
    TestUser& operator=(const TestUser&) = delete;
    ~TestUser() { remove(); }

    bool make(const std::string& password, const std::map<std::string, std::string>& files, std::string* why);
    const std::string& name() const { return name_; }
    const std::string& home() const { return home_; }
    void remove();

private:
    std::string name_, home_;
};

}  // namespace e2e
