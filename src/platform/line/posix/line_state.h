// The state of the line, one record for all of the line's files: the own
// line the serial module opens (a device, a connection or a command), the
// shared line the BIOS calls use as found, and the receive ring both read
// into.
#pragma once
#include <termios.h>

#include <cstdint>
#include <string>

#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line_code.h"
#include "platform/line/posix/telnet.h"
#include "platform/line/serial.h"
#include "platform/text/char_code.h"

namespace px {

// The receive ring's size.
constexpr int BUF_SIZE = 65536;

// What HARUMO_PORT<n> names: a device (or a shared descriptor), or a line
// of the program's own that is not a device.
enum class Kind { device, telnet, tcp, exec };

struct Line {
    // settings of the serial module
    int port = 0;
    int speed = 1200;
    bool cr_only = false;
    serial::LineEnd line_end = serial::LineEnd::cr;  // the open line's
    // the own line
    int fd = -1;
    std::string device;
    bool have_termios = false;
    struct termios saved {};
    std::string lock_file;
    bool watch_carrier = false;
    long long carrier_checked = 0;
    // an own line that is not a device
    Kind kind = Kind::device;
    TelnetState telnet;
    bool want_host_echo = false;
    ExecCommand exec;  // exec: the command, until its session is ended
    long long command_checked = 0;
    bool connecting = false;  // a network line's connection is being made
    std::string failure;      // why it could not be made, until told
    serial::ConnectNotice connect_notice = nullptr;
    // the own line's character code: received bytes are converted as they
    // are taken in, sent lines before they go
    char_code::Code code = char_code::Code::sjis;
    char_code::Decoder decoder;
    CodedLine sent;
    // the shared line
    int shared_fd = -1;
    int send_for = -1, send_fd = -1;  // the descriptor sent on for shared_fd
    ByteCoder byte_coder;
    std::string unwritten;  // what a byte made that the line has not taken yet
    // both
    bool hung = false;
    bool notice_given = false;
    uint8_t buf[BUF_SIZE];
    int head = 0, len = 0;
    uint64_t arrived = 0;  // with a receiver: the bytes it had put in when last looked at
    long long streaming_until = 0;  // a flood is coming in until then
    bool yield_due = false;         // a read filled the ring: see take_yield
};
extern Line ln;

// The descriptor received bytes come from: the own line's, else the shared one.
inline int active_fd() { return ln.fd >= 0 ? ln.fd : ln.shared_fd; }

}  // namespace px
