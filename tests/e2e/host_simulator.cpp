/*
 * Starts the simulator as a child process and turns its standard output into state the tests can
 * query. Commands go out through the child's input, while pump() sorts each complete output line
 * into the device name, the received lines or the rest. start() itself depends on pump() to learn
 * the device name, and report() joins the log and error files with the unsorted lines.
 */
#include "e2e/host_simulator.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace e2e {
namespace {

// A file that cannot be opened gives an empty string, so report() works even before a log exists.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

HostSimulator::~HostSimulator() {
    child_.close_input();
    child_.stop();
}

bool HostSimulator::start(const std::string& binary, const std::string& dir, const HostOptions& options,
                          std::string* error) {
    dir_ = dir;
    Strings argv{binary, "--script", "-", "--log", dir + "/host.log", "--echo", options.echo ? "on" : "off",
                 "--handle", options.handle};
    if (options.listen.empty()) {
        argv.insert(argv.end(), {"--link", dir + "/line"});
    } else {
        argv.insert(argv.end(), {"--listen", options.listen});
        if (options.telnet) argv.push_back("--telnet");
    }
    if (!options.code.empty()) argv.insert(argv.end(), {"--code", options.code});
    if (!child_.start(argv, clean_environment(), dir + "/host.err", error)) return false;
    // The first line names the slave (or the address).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls about every 10 ms for up to 5 s, and ends early once the child has exited.
    while (slave_.empty() && std::chrono::steady_clock::now() < deadline) {
        pump();
        if (!child_.running()) break;
        if (slave_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (slave_.empty()) {
        *error = "the host simulator did not name its pty\n" + report();
        return false;
    }
    return true;
}

void HostSimulator::command(const std::string& line) { child_.write_input(line + "\n"); }

// Output may stop in the middle of a line, so the unfinished tail stays in partial_ for the next
// call: "recv a\nre" stores "a" and keeps "re".
void HostSimulator::pump() {
    partial_ += child_.read_output();
    size_t start = 0;
    for (size_t nl; (nl = partial_.find('\n', start)) != std::string::npos; start = nl + 1) {
        std::string line = partial_.substr(start, nl - start);
        if (line.rfind("recv ", 0) == 0) received_.push_back(line.substr(5));
        else if (line == "recv") received_.push_back("");
        else if (line.rfind("pty ", 0) == 0 && slave_.empty()) slave_ = line.substr(4);
        else if (line.rfind("listen ", 0) == 0 && slave_.empty()) slave_ = line.substr(7);
        else other_output_.push_back(line);
    }
    partial_.erase(0, start);
}

// Matches a whole line exactly, and lines received earlier still count.
bool HostSimulator::has_received(const std::string& text) {
    pump();
    return std::find(received_.begin(), received_.end(), text) != received_.end();
}

std::string HostSimulator::report() const {
    std::string out = "host simulator log (< from the program, > to it):\n" + read_file(dir_ + "/host.log");
    std::string err = read_file(dir_ + "/host.err");
    if (!err.empty()) out += "host simulator errors:\n" + err;
    for (const std::string& l : other_output_) out += "host simulator said: " + l + "\n";
    return out;
}

}  // namespace e2e
