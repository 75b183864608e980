// The process: its command line and path in the DOS forms, the environment,
// memory, and commands run through the command processor.
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/files/drives.h"
#include "platform/terminal/posix/console.h"
#include "platform/files/posix/program_home.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/terminal/posix/terminal.h"
#include "platform/terminal/session.h"

namespace px {
namespace {

struct Process {
    std::vector<std::string> args;  // argv[1..] as given
    bool have_args = false;
};
Process proc;

// Without plat::init, the kernel's copy of the arguments.
std::vector<std::string> arguments() {
    if (proc.have_args) return proc.args;
    std::vector<std::string> out;
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t start = 0;
    bool first = true;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] != '\0') continue;
        if (!first) out.push_back(all.substr(start, i - start));
        first = false;
        start = i + 1;
    }
    return out;
}

}  // namespace

void record_arguments(int argc, char** argv) {
    proc.args.clear();
    for (int i = 1; i < argc; ++i) proc.args.push_back(argv[i] ? argv[i] : "");
    proc.have_args = true;
}

}  // namespace px

namespace dos {

std::string command_tail() {
    std::string tail;
    for (const std::string& a : px::arguments()) {
        tail += ' ';
        tail += a;
    }
    return cp932::from_utf8(tail);
}

}  // namespace dos

namespace plat {

std::string unconvertible_argument() {
    for (const std::string& a : px::arguments())
        if (!cp932::representable(a)) return cp932::from_utf8_naming(a);
    return "";
}

}  // namespace plat

namespace dos {

// Installed, the program's directory is the user's own (made on the first
// start, with the samples), and the program's path is taken to lie there.
std::string program_path() {
    std::string host = px::executable_path();
    if (host.empty()) return "";
    plat::ProgramHome home = plat::program_home();
    if (home.per_user) {
        px::prepare_program_home(home.dir, px::sample_dir(px::executable_dir()), nullptr);
        host = home.dir + "/harumo";
    }
    std::string dos = drives::to_dos(host);
    if (!dos.empty()) return dos;
    std::string p = "C:";
    for (char c : host) p += c == '/' ? '\\' : c;
    return cp932::from_utf8(p);
}

// The command processor of this system: COMSPEC when it names a program
// here (a DOS-style value such as "C:\COMMAND.COM" does not), else the
// user's shell, else /bin/sh.
static std::string command_processor() {
    for (const char* var : {"COMSPEC", "SHELL"}) {
        const char* v = std::getenv(var);
        if (v && *v && access(v, X_OK) == 0) return v;
    }
    return "/bin/sh";
}

std::string getenv(std::string_view name, bool* found) {
    std::string n = cp932::to_utf8(name);
    const char* v = std::getenv(n.c_str());
    // There always is a command processor here, named or not.
    if (!v && n == "COMSPEC") {
        if (found) *found = true;
        return cp932::from_utf8(command_processor());
    }
    if (found) *found = v != nullptr;
    return v ? cp932::from_utf8(v) : std::string();
}

void* mem_alloc(long bytes) {
    if (bytes <= 0) bytes = 1;
    return std::malloc((size_t)bytes);
}

long mem_largest_free() { return 64L * 1024 * 1024; }

void mem_free(void* p) { std::free(p); }

int run_command(std::string_view command_line) {
    std::string cmd = cp932::to_utf8(command_line);
    bool blank = cmd.find_first_not_of(" \t") == std::string::npos;
    std::string shell = command_processor();

    px::lend_terminal();
    // The child reports a failed exec through a pipe closed on success.
    int report[2] = {-1, -1};
    if (pipe(report) == 0) {
        fcntl(report[0], F_SETFD, FD_CLOEXEC);
        fcntl(report[1], F_SETFD, FD_CLOEXEC);
    }
    pid_t pid = fork();
    if (pid == 0) {
        for (int sig : {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE, SIGTTOU, SIGXFSZ, SIGTERM, SIGHUP, SIGWINCH, SIGCONT})
            signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        px::terminal_on_standard_fds();  // the command runs on the terminal, never on the line
        if (blank) execl(shell.c_str(), shell.c_str(), (char*)nullptr);
        else execl(shell.c_str(), shell.c_str(), "-c", cmd.c_str(), (char*)nullptr);
        int err = errno;
        ssize_t w = ::write(report[1], &err, sizeof err);
        (void)w;
        _exit(127);
    }
    if (report[1] >= 0) ::close(report[1]);
    int result = -1;
    if (pid > 0) {
        int err = 0;
        bool exec_failed = false;
        if (report[0] >= 0) {
            ssize_t r;
            while ((r = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
            }
            exec_failed = r == (ssize_t)sizeof err;
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (!exec_failed) result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (report[0] >= 0) ::close(report[0]);
    px::take_back_terminal();
    return result;
}

}  // namespace dos
