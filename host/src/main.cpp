// harumo-host: plays the dial-up host of a live conference on a pty, for
// trying out and testing the front end.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "encoding.h"
#include "server.h"

#ifndef HARUMO_VERSION
// Has to be a string literal, because --version joins it to its neighbours at compile time. A
// build can define it beforehand.
#define HARUMO_VERSION "(unknown version)"
#endif

namespace {

const char kUsage[] =
    "usage: harumo-host [options]\n"
    "  --link PATH       make PATH a symbolic link to the slave side of the pty\n"
    "  --listen [HOST:]PORT  be the line as a TCP server on HOST (default\n"
    "                    127.0.0.1), one connection at a time; port 0 takes a\n"
    "                    free one\n"
    "  --telnet          with --listen: speak the telnet protocol\n"
    "  --stdio           be the line on standard input and output (for a front\n"
    "                    end that runs the host as its command); implies --quiet\n"
    "  --pattern P       handle-delimiter pattern of conference lines (default [::])\n"
    "  --echo on|off     echo every received line (default off)\n"
    "  --code C          the character code on the line: sjis (default), utf-8\n"
    "                    or euc-jp\n"
    "  --handle NAME     the user's handle in conference lines (default あなた)\n"
    "  --nobody          the user list is empty\n"
    "  --script FILE     run the commands in FILE (- for standard input)\n"
    "  --demo            run a lively conference until stopped\n"
    "  --log FILE        append everything received (<) and sent (>) to FILE\n"
    "  --quiet           do not report received lines on standard output\n"
    "  --seed N          seed for the random talk (default: random)\n"
    "  --linger MS       after the script, how long the line may stay closed\n"
    "                    before the program ends (default 5000)\n"
    "  --help            print this and end\n"
    "  --version         print the version and end\n"
    "The first line on standard output is \"pty <slave path>\", or with --listen\n"
    "\"listen <address>:<port>\".\n";

// Prints the message and the whole usage text on standard error and ends with status 2. Callers
// rely on it not returning and carry on without an else.
[[noreturn]] void usage_error(const std::string& what) {
    std::fprintf(stderr, "harumo-host: %s\n%s", what.c_str(), kUsage);
    std::exit(2);
}

// Accepts decimal numbers from 0 up to the largest long. out is written only on success.
bool parse_long(const std::string& s, long& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an older value would look like a
    // failure.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 10);
    // *end catches trailing text such as "12ms". Without any digits end stays at the start, so
    // "abc" is refused here too.
    if (errno || *end || v < 0) return false;
    out = v;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    hostsim::Options opt;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        // Tells "--log=", an empty value that was given, from "--log", whose value is the next
        // argument.
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            // Split at the first '=' only: "--link=/tmp/a=b" gives "--link" and "/tmp/a=b".
            if (auto eq = arg.find('='); eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg.resize(eq);
                inline_value = true;
            }
        }
        // Gets the option's value from after the '=' or from the next argument. It may move i, so
        // an option calls it just once.
        auto take = [&]() -> std::string {
            if (inline_value) return value;
            if (i + 1 >= argc) usage_error(arg + " needs a value");
            // Advancing i keeps the loop from reading the value as an option. The value is not
            // inspected: "--log --demo" logs to a file named "--demo".
            return argv[++i];
        };
        // Switches call this so that "--quiet=off" is an error and does not silently turn quiet
        // on.
        auto no_value = [&]() {
            if (inline_value) usage_error(arg + " takes no value");
        };
        if (arg == "--link") {
            opt.link = take();
        } else if (arg == "--listen") {
            opt.listen = take();
            if (opt.listen.empty()) usage_error("--listen needs [HOST:]PORT");
        } else if (arg == "--telnet") {
            no_value();
            opt.telnet = true;
        } else if (arg == "--stdio") {
            no_value();
            opt.stdio = true;
        } else if (arg == "--pattern") {
            opt.pattern = take();
        } else if (arg == "--echo") {
            std::string v = take();
            if (v != "on" && v != "off") usage_error("--echo takes on or off");
            opt.echo = v == "on";
        } else if (arg == "--code") {
            if (!hostsim::parse_wire_code(take(), opt.code)) usage_error("--code takes sjis, utf-8 or euc-jp");
        } else if (arg == "--handle") {
            opt.handle = take();
            // The script's handle command also takes a single word, so a space or tab would not
            // fit there either.
            if (opt.handle.empty() || opt.handle.find_first_of(" \t") != std::string::npos)
                usage_error("--handle needs a name without blanks");
        } else if (arg == "--nobody") {
            no_value();
            opt.nobody = true;
        } else if (arg == "--script") {
            opt.script = take();
        } else if (arg == "--demo") {
            no_value();
            opt.demo = true;
        } else if (arg == "--log") {
            opt.log = take();
        } else if (arg == "--quiet") {
            no_value();
            opt.quiet = true;
        } else if (arg == "--seed") {
            long v;
            if (!parse_long(take(), v)) usage_error("--seed takes a number");
            opt.seed = static_cast<unsigned>(v);
        } else if (arg == "--linger") {
            long v;
            if (!parse_long(take(), v)) usage_error("--linger takes milliseconds");
            opt.linger_ms = v;
        } else if (arg == "--help" || arg == "-h") {
            // Takes effect as soon as it is reached: later arguments are not examined, but a
            // mistake before it has already ended the program.
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::fputs("harumo-host " HARUMO_VERSION "\n", stdout);
            return 0;
        } else {
            usage_error("unknown option " + arg);
        }
    }
    // Combinations are checked after the loop, so the order of the options on the command line
    // does not matter.
    if (opt.demo && opt.script) usage_error("--demo and --script do not go together");
    if (opt.telnet && opt.listen.empty()) usage_error("--telnet goes with --listen");
    if (!opt.listen.empty() && !opt.link.empty()) usage_error("--link is for the pty, not with --listen");
    if (opt.stdio && (!opt.listen.empty() || !opt.link.empty()))
        usage_error("--stdio goes with neither --listen nor --link");
    // "-" would read the script from standard input, which already serves as the line.
    if (opt.stdio && opt.script && *opt.script == "-") usage_error("--stdio needs the script in a file");
    // Standard output carries the line itself here, and reports would mix with its bytes. This has
    // to happen before opt is moved into the server.
    if (opt.stdio) opt.quiet = true;

    try {
        hostsim::Server server(std::move(opt));
        return server.run();
    } catch (const std::exception& e) {
        // Exceptions from setting up or running the server end with 2, the same status as a usage
        // error; otherwise run() supplies the status.
        std::fprintf(stderr, "harumo-host: %s\n", e.what());
        return 2;
    }
}
