// The communications line on a serial device or a pty.
//
// HARUMO_PORT<n> names the line of port n: a device path is opened by the
// program as its own line (the serial module); "fd:N" is a shared line, a
// descriptor the parent left open, used through the BIOS calls exactly as
// found and left open at the end. Unset: /dev/ttyS<n>. Three more forms
// are lines of the program's own that are not a device: "telnet:HOST:PORT"
// and "tcp:HOST:PORT" connect (with and without the telnet protocol),
// "exec:COMMAND" runs a command on a pty whose master side is the line.
// Only what the user set there is ever connected to or run.
//
// Received bytes are read without waiting into one buffer; nothing waits on
// a descriptor that has hung up. An own line that needs no answers to what
// it receives (all but telnet) is read into that buffer by a thread of its
// own (line_receiver.h), so that its bytes come in while the program works.
#include "platform/line/serial.h"

#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/text/cp932.h"
#include "platform/dos.h"
#include "platform/line/posix/exec_line.h"
#include "platform/files/posix/file_identity.h"
#include "platform/terminal/posix/input.h"
#include "platform/line/posix/line.h"
#include "platform/line/posix/line_code.h"
#include "platform/line/posix/local_echo.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/net_line.h"
#include "platform/terminal/posix/session_state.h"
#include "platform/line/posix/telnet.h"

namespace px {
namespace {

constexpr int BUF_SIZE = 65536;
// A read this big says the line is flooding; more is taken to be on its
// way for this long after it.
constexpr int STREAM_READ_BYTES = 1024;
constexpr int STREAM_MS = 3;
constexpr int RECEIVE_TIMEOUT_MS = 2000;
// A line the far end does not take within this long is not sent.
constexpr int SEND_WAIT_MS = 3000;
// What is still queued when the line closes has this long to leave.
constexpr int CLOSE_DRAIN_MS = 500;
constexpr int CARRIER_CHECK_MS = 500;
constexpr int CONNECT_TIMEOUT_MS = 10000;

enum class Kind { device, telnet, tcp, exec };

struct Line {
    // settings of the serial module
    int port = 0;
    int speed = 1200;
    bool cr_only = false;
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
};
Line ln;

// What a crash handler puts back for an own line: prepared while the line
// is opened, used with async-signal-safe calls only.
struct CrashRestore {
    volatile sig_atomic_t armed = 0;
    int fd = -1;
    bool have_termios = false;
    struct termios saved {};
    char lock_file[4096] = {};
    int exec_control = -1;
};
CrashRestore crash;

void arm_crash_restore() {
    crash.armed = 0;
    crash.fd = ln.fd;
    crash.have_termios = ln.have_termios;
    crash.saved = ln.saved;
    crash.exec_control = ln.exec.control;
    crash.lock_file[0] = 0;
    if (ln.lock_file.size() < sizeof crash.lock_file)
        std::memcpy(crash.lock_file, ln.lock_file.c_str(), ln.lock_file.size() + 1);
    crash.armed = 1;
}

bool is_lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

uint8_t peek(int i) { return ln.buf[(ln.head + i) % BUF_SIZE]; }
// The receiver may fill again what the program took off.
void give_back_room() {
    if (receiver_on()) receiver_taken(ln.arrived - (uint64_t)ln.len);
}
uint8_t pop() {
    uint8_t b = ln.buf[ln.head];
    ln.head = (ln.head + 1) % BUF_SIZE;
    --ln.len;
    give_back_room();
    return b;
}
void clear_buffer() {
    ln.head = ln.len = 0;
    ln.arrived = 0;
}

std::string port_setting(int port) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_PORT%d", port);
    const char* v = std::getenv(name);
    if (v && *v) return v;
    std::snprintf(name, sizeof name, "/dev/ttyS%d", port);
    return name;
}

// "fd:N" gives N; -1 for anything else.
int shared_fd_of(const std::string& setting) {
    if (setting.compare(0, 3, "fd:") != 0 || setting.size() == 3) return -1;
    int n = 0;
    for (size_t i = 3; i < setting.size(); ++i) {
        if (setting[i] < '0' || setting[i] > '9' || n > 100000) return -1;
        n = n * 10 + (setting[i] - '0');
    }
    return n;
}

int active_fd() { return ln.fd >= 0 ? ln.fd : ln.shared_fd; }

// A shared line open for reading only, as a shell's "<line >line" leaves
// it, is sent on standard output when that is the same line open for
// writing; any other is sent on as found.
int sending_fd(int fd) {
    if (ln.send_for == fd) return ln.send_fd;
    ln.send_for = fd;
    ln.send_fd = fd;
    const int mode = fcntl(fd, F_GETFL), out_mode = fcntl(1, F_GETFL);
    if (fd == 1 || mode < 0 || (mode & O_ACCMODE) != O_RDONLY || out_mode < 0 || (out_mode & O_ACCMODE) == O_RDONLY)
        return fd;
    struct stat line, out;
    if (fstat(fd, &line) == 0 && fstat(1, &out) == 0 && same_file(line, out)) ln.send_fd = 1;
    return ln.send_fd;
}
// What the reading thread converts received bytes with: none on a
// Shift-JIS line, whose bytes go into the buffer as they are.
char_code::Decoder* receiving_decoder() { return ln.code == char_code::Code::sjis ? nullptr : &ln.decoder; }

Kind kind_of(const std::string& setting) {
    if (setting.compare(0, 7, "telnet:") == 0) return Kind::telnet;
    if (setting.compare(0, 4, "tcp:") == 0) return Kind::tcp;
    if (setting.compare(0, 5, "exec:") == 0) return Kind::exec;
    return Kind::device;
}

// A connection whose host has gone is let go at once: a host that only
// half-closed it (its end sent, nothing more) is not left waiting for ours
// until the line is closed. So is a command's pty, and with it the command:
// its keeper ends what is left of its session and is reaped once done. The
// descriptor's number stays the line's until then, on /dev/null, so that
// the line is the same closed line as before.
void let_go_of_connection() {
    if (ln.fd < 0 || ln.kind == Kind::device) return;
    sender_stop(0);
    receiver_stop();
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0 && dup3(null, ln.fd, O_CLOEXEC) >= 0) ::close(null);
    else {
        if (null >= 0) ::close(null);
        ::shutdown(ln.fd, SHUT_RDWR);  // at least our end goes
    }
    if (ln.kind == Kind::exec) {
        crash.exec_control = -1;  // its socket is closed next
        exec_end(ln.exec);
    }
}

void mark_hung() {
    if (ln.hung) return;
    ln.hung = true;
    let_go_of_connection();
}

// The reason of a failure in the user's language where the C library has it.
std::string reason(int err) {
    static locale_t loc = newlocale(LC_MESSAGES_MASK, "", (locale_t)0);
    const char* s = loc ? strerror_l(err, loc) : strerror(err);
    return s ? s : "";
}

// Notices hold this many bytes; a reason longer than that would be cut at
// the box's edge.
constexpr size_t NOTICE_BYTES = 72;

// "回線 DEVICE WHAT" as the I/O error text. A device path too long for the
// notice is shortened at its front, on a "/" where one fits, so that the
// reason is always read whole: "回線 …/line は…".
void fail(const std::string& dev, const std::string& what) {
    const std::string head = cp932::from_utf8("回線 "), tail = cp932::from_utf8(" " + what);
    const std::string path = cp932::from_utf8(dev);
    std::string shown = path;
    if (head.size() + path.size() + tail.size() > NOTICE_BYTES) {
        const std::string dots = cp932::from_utf8("…");
        size_t room = NOTICE_BYTES > head.size() + tail.size() + dots.size()
                          ? NOTICE_BYTES - head.size() - tail.size() - dots.size()
                          : 0;
        size_t want = path.size() > room ? path.size() - room : 0;
        size_t from = 0;  // the first character boundary at or after want
        while (from < want) from += is_lead((uint8_t)path[from]) && from + 1 < path.size() ? 2 : 1;
        size_t slash = path.find('/', from);  // "/" is never the second byte of a character
        if (slash != std::string::npos && slash + 1 < path.size()) from = slash;
        shown = dots + path.substr(from);
    }
    dos::set_io_error(head + shown + tail);
}

void push(uint8_t b) {
    ln.buf[(ln.head + ln.len) % BUF_SIZE] = b;
    ++ln.len;
}

// How many received bytes may be read when room bytes are free: in a code
// other than Shift-JIS what they make may be more than they are.
size_t coded_room(int room) {
    if (ln.code == char_code::Code::sjis) return (size_t)room;
    return room >= (int)char_code::decode_room(1) ? (size_t)room / 2 - 4 : 0;
}
// Received bytes into the buffer, in Shift-JIS.
void push_decoded(const char* p, size_t n) {
    uint8_t made[char_code::decode_room(4096)];
    while (n > 0) {
        const size_t part = n < 4096 ? n : 4096;
        const size_t got = char_code::decode(ln.decoder, reinterpret_cast<const uint8_t*>(p), part, made);
        for (size_t i = 0; i < got; ++i) push(made[i]);
        p += part;
        n -= part;
    }
}
// A line in another code read without the reading thread: as read_telnet,
// and never more than limit bytes; the count read.
ssize_t read_decoded(int fd, int room, int limit) {
    char raw[4096];
    size_t want = coded_room(room) < sizeof raw ? coded_room(room) : sizeof raw;
    if (want > (size_t)limit) want = (size_t)limit;
    ssize_t n = ::read(fd, raw, want);
    if (n > 0) push_decoded(raw, (size_t)n);
    return n;
}

// Reads at most room bytes from a telnet connection: the data goes to the
// buffer (never more than was read), the replies to the send queue. A host
// that sends requests and never reads what is answered gets no more
// answers once the queue is full (the protocol lets an end leave a request
// unanswered); the program never waits for it. The count read, as read()
// gives it.
ssize_t read_telnet(int fd, int room) {
    char raw[4096];
    size_t want = coded_room(room) < sizeof raw ? coded_room(room) : sizeof raw;
    ssize_t n = ::read(fd, raw, want);
    if (n <= 0) return n;
    std::string data, reply;
    telnet_receive(ln.telnet, std::string_view(raw, (size_t)n), data, reply);
    push_decoded(data.data(), data.size());
    if (!reply.empty()) sender_put(reply);
    return n;
}

bool whole_char_held() { return ln.len >= 1 && (!is_lead(peek(0)) || ln.len >= 2); }

// Takes in what the receiver has put in the ring since the last look. Its
// end is the line's hang-up once no whole character is left before it, so
// that what came before the end is all taken first.
int take_arrived() {
    // With nothing held and no flood coming in, a look at the line sees a
    // hang-up at once, as a read would.
    const bool ended = ln.len == 0 && receiver_arrived() == ln.arrived && !line_streaming()
                           ? receiver_sees_end()
                           : receiver_ended();
    const uint64_t now = receiver_arrived();
    const int taken = (int)(now - ln.arrived);
    ln.len += taken;
    ln.arrived = now;
    if (ended && !whole_char_held()) mark_hung();
    return taken;
}

void watch_own_line();
void watch_command();

// Reads what the descriptor has now into the buffer.
void fill() {
    int fd = active_fd();
    if (fd < 0 || ln.hung) return;
    if (receiver_on()) {
        if (take_arrived() >= STREAM_READ_BYTES) ln.streaming_until = dos::ticks_ms() + STREAM_MS;
        watch_own_line();
        return;
    }
    if (ln.fd < 0) {
        // A shared line is used as found: it may block, so look first.
        struct pollfd pf {fd, POLLIN, 0};
        if (poll(&pf, 1, 0) <= 0) return;
        if (!(pf.revents & POLLIN)) {
            if (pf.revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung();
            return;
        }
    }
    // A flood is of text: a host's commands alone leave nothing to show.
    const int held_before = ln.len;
    while (ln.len < BUF_SIZE) {
        int tail = (ln.head + ln.len) % BUF_SIZE;
        int room = tail >= ln.head ? BUF_SIZE - tail : ln.head - tail;
        if (room > BUF_SIZE - ln.len) room = BUF_SIZE - ln.len;
        if (ln.fd < 0) {
            int avail = 0;
            if (ioctl(fd, FIONREAD, &avail) != 0 || avail <= 0) avail = 1;
            if (room > avail) room = avail;
        }
        ssize_t n;
        if ((ln.fd >= 0 && ln.kind == Kind::telnet) || ln.code != char_code::Code::sjis) {
            // What is read is pushed into the buffer, as far as it is free
            // (from a shared line never more than it holds).
            const int free_room = BUF_SIZE - ln.len;
            if (coded_room(free_room) == 0) break;  // read again once there is room
            n = ln.fd >= 0 && ln.kind == Kind::telnet ? read_telnet(fd, free_room)
                                                      : read_decoded(fd, free_room, ln.fd < 0 ? room : free_room);
        } else {
            n = ::read(fd, ln.buf + tail, (size_t)room);
            if (n > 0) ln.len += (int)n;
        }
        if (n > 0) {
            if (ln.fd < 0 || n < room) break;
            continue;
        }
        if (n < 0 && (errno == EINTR)) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // A character the end cut off shows as what cannot be shown.
        if (ln.code != char_code::Code::sjis && BUF_SIZE - ln.len >= 2) {
            uint8_t last[2];
            for (size_t i = 0, n_last = char_code::decode_end(ln.decoder, last); i < n_last; ++i) push(last[i]);
        }
        mark_hung();  // end of file, EIO: the peer has gone
        break;
    }
    if (ln.len - held_before >= STREAM_READ_BYTES) ln.streaming_until = dos::ticks_ms() + STREAM_MS;
    watch_own_line();
}

// Now and then: whether the carrier of an own line is still there and the
// command of an exec line still runs.
void watch_own_line() {
    if (ln.fd >= 0 && !ln.hung) {
        sender_pump();
        // A far end that refuses what is sent has gone; with a reading
        // thread, that thread sees the end itself, after the last bytes.
        if (!receiver_on() && sender_failed()) mark_hung();
    }
    if (ln.fd >= 0 && ln.watch_carrier && !ln.hung) {
        long long now = dos::ticks_ms();
        if (now - ln.carrier_checked >= CARRIER_CHECK_MS) {
            ln.carrier_checked = now;
            int bits = 0;
            if (ioctl(ln.fd, TIOCMGET, &bits) == 0 && !(bits & TIOCM_CD)) mark_hung();
        }
    }
    watch_command();
}

// Now and then: whether the command of an exec line still runs. A command
// that has ended is a hang-up, even when something it started still holds
// its pty (its keeper ends that).
void watch_command() {
    if (ln.fd < 0 || ln.exec.keeper <= 0 || ln.exec.ended) return;
    long long now = dos::ticks_ms();
    if (now - ln.command_checked < CARRIER_CHECK_MS) return;
    ln.command_checked = now;
    if (!exec_ended(ln.exec)) return;
    if (receiver_on()) take_arrived();  // what the command wrote last is kept
    mark_hung();
}

// ---- UUCP lock files: other programs that use the device may hold one ----

std::string lock_dir() {
    const char* d = std::getenv("HARUMO_LOCK_DIR");
    return d && *d ? d : "/var/lock";
}

std::string lock_path(const std::string& device) {
    std::string name = device.compare(0, 5, "/dev/") == 0 ? device.substr(5) : device;
    size_t slash = name.find_last_of('/');
    if (device.compare(0, 5, "/dev/") != 0 && slash != std::string::npos) name = name.substr(slash + 1);
    for (char& c : name)
        if (c == '/') c = '_';
    return lock_dir() + "/LCK.." + name;
}

// The device a path names, every symbolic link followed; the path as given
// when it cannot be resolved (opening it then fails and says why).
std::string real_device(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (!real) return path;
    std::string out = real;
    std::free(real);
    return out;
}

// The pid of a live process holding the lock, 0 when none does.
int lock_holder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[32] = {};
    ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    int pid = 0;
    if (n == 4 && (buf[0] < '0' || buf[0] > '9') && buf[0] != ' ') std::memcpy(&pid, buf, 4);  // binary form
    else if (n > 0) pid = std::atoi(buf);
    if (pid <= 0 || pid == getpid()) return 0;
    if (kill(pid, 0) == 0 || errno == EPERM) return pid;
    return 0;
}

void take_lock(const std::string& path) {
    ::unlink(path.c_str());  // only stale ones reach here
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;  // no lock directory we may write: go on without
    char buf[16];
    int n = std::snprintf(buf, sizeof buf, "%10d\n", (int)getpid());
    ssize_t w = ::write(fd, buf, (size_t)n);
    ::close(fd);
    if (w == n) ln.lock_file = path;
    else ::unlink(path.c_str());
}

speed_t speed_code(int bps) {
    if (bps <= 300) return B300;
    if (bps <= 600) return B600;
    if (bps <= 1200) return B1200;
    if (bps <= 2400) return B2400;
    if (bps <= 4800) return B4800;
    return B9600;
}

// Waits a little for sent bytes to leave, then puts the modes back without
// waiting on a line that no longer drains.
void restore_modes(int fd) {
    for (int i = 0; i < 50; ++i) {
        int q = 0;
        if (ioctl(fd, TIOCOUTQ, &q) != 0 || q == 0) break;
        usleep(10000);
    }
    tcsetattr(fd, TCSANOW, &ln.saved);
}

// The notice while a network line connects: "接続中 telnet:HOST:PORT", with
// the seconds waited once there are any.
bool tell_connecting(int seconds, void* context) {
    if (!ln.connect_notice) return true;
    std::string text = "接続中 " + *static_cast<const std::string*>(context);
    if (seconds > 0) text += " (" + std::to_string(seconds) + "秒)";
    ln.connect_notice(cp932::from_utf8(text));
    return true;
}

// Opening a line that is not a device: the descriptor, CONNECTING while a
// thread makes the connection, or -1 with the reason in the I/O error text.
constexpr int CONNECTING = -2;
int open_other(const std::string& setting, Kind kind) {
    std::string why;
    if (kind == Kind::exec) {
        const std::string command = setting.substr(5);
        if (command.find_first_not_of(" \t") == std::string::npos) {
            fail(setting, "にコマンドがありません");
            return -1;
        }
        int fd = exec_start(command, ln.exec, why);
        if (fd < 0) fail(setting, "を起動できません: " + why);
        return fd;
    }
    std::string host, port;
    if (!split_host_port(setting.substr(kind == Kind::telnet ? 7 : 4), host, port, why)) {
        fail(setting, why);
        return -1;
    }
    if (connect_begin(host, port, CONNECT_TIMEOUT_MS)) return CONNECTING;
    // No thread to connect on: the program waits for it here.
    int err = 0;
    int fd = net_connect(host, port, CONNECT_TIMEOUT_MS, tell_connecting, const_cast<std::string*>(&setting), why, err);
    if (ln.connect_notice) ln.connect_notice({});
    if (fd < 0) fail(setting, "に接続できません: " + (why.empty() ? reason(err) : why));
    return fd;
}

// Starts using the descriptor of a line that is not a device.
void take_other(int fd, Kind kind, const std::string& setting) {
    ln.fd = fd;
    ln.kind = kind;
    ln.device = setting;
    ln.have_termios = false;
    ln.watch_carrier = false;
    ln.carrier_checked = ln.command_checked = dos::ticks_ms();
    arm_crash_restore();
    sender_start(fd);
    if (kind == Kind::telnet) {
        telnet_reset(ln.telnet, ln.want_host_echo);
        sender_put(telnet_opening(ln.telnet));
    } else {
        receiver_start(fd, ln.buf, BUF_SIZE, receiving_decoder());
    }
}

// A connection being made: once its thread is done, the line is connected
// or has failed. True while it is still being made.
bool still_connecting() {
    if (!ln.connecting) return false;
    if (!connect_over()) return true;
    ln.connecting = false;
    std::string why;
    int err = 0;
    int fd = connect_result(why, err);
    if (ln.connect_notice) ln.connect_notice({});
    if (fd < 0) {
        ln.failure = why.empty() ? reason(err) : why;
        ln.hung = true;
        ln.notice_given = true;  // the failure is told, not a hang-up
        return false;
    }
    take_other(fd, ln.kind, ln.device);
    return false;
}

}  // namespace

int line_watch_fd() {
    if (still_connecting()) return connect_wait_fd();
    if (ln.hung) return -1;
    if (receiver_on()) return receiver_wait_fd(ln.arrived);
    return active_fd();
}

bool line_ready(short revents) {
    if (ln.connecting) {
        still_connecting();
        return false;
    }
    int before = ln.len;
    if (receiver_on()) {
        receiver_waited();
        fill();
        return ln.len > before;
    }
    if (revents & POLLIN) fill();
    else if (revents & (POLLHUP | POLLERR | POLLNVAL)) mark_hung();
    return ln.len > before;
}

void line_emergency_restore() {
    if (!crash.armed) return;
    crash.armed = 0;
    if (crash.have_termios) tcsetattr(crash.fd, TCSANOW, &crash.saved);
    if (crash.lock_file[0]) unlink(crash.lock_file);
    exec_end_now(crash.exec_control);
}

bool line_streaming() { return ln.fd >= 0 && !ln.hung && dos::ticks_ms() < ln.streaming_until; }

bool line_has_input() { return ln.len > 0 && (ln.fd < 0 || whole_char_held()); }

bool line_setting_file(int port, struct stat& st) {
    char name[32];
    std::snprintf(name, sizeof name, "HARUMO_PORT%d", port);
    const char* set = std::getenv(name);
    if (!set || !*set) return false;
    const std::string setting = set;
    if (int fd = shared_fd_of(setting); fd >= 0) return fstat(fd, &st) == 0;
    if (setting.compare(0, 3, "fd:") == 0 || kind_of(setting) != Kind::device) return false;
    return stat(setting.c_str(), &st) == 0;
}

const TelnetState* line_telnet() {
    return ln.kind == Kind::telnet && (ln.fd >= 0 || ln.connecting) ? &ln.telnet : nullptr;
}

void line_reset() {
    serial::module_close();
    ln.streaming_until = 0;
    ln.shared_fd = -1;
    ln.send_for = ln.send_fd = -1;
    ln.port = 0;
    ln.speed = 1200;
    ln.cr_only = false;
    ln.hung = false;
    ln.notice_given = false;
    ln.want_host_echo = false;
    ln.connect_notice = nullptr;
    ln.code = char_code::Code::sjis;
    ln.failure.clear();
    ln.sent = CodedLine{};
    clear_buffer();
}

}  // namespace px

namespace serial {

using namespace px;

int bios_status(int port, int* waiting) {
    if (waiting) *waiting = 0;
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return 1;
    if (ln.shared_fd != fd) {
        // A code that is no code: the open says why.
        char_code::Code code;
        if (std::string wrong; ln.fd < 0 && !line_code_setting(port, code, wrong)) return 1;
        if (ln.fd < 0 && !local_echo_setting_ok(port)) return 1;
        ln.shared_fd = fd;
        if (ln.fd < 0) {
            clear_buffer();
            ln.hung = false;
            ln.notice_given = false;
            ln.code = code;
            char_code::decoder_reset(ln.decoder, code);
            ln.byte_coder = ByteCoder{};
            ln.sent = CodedLine{};
            ln.unwritten.clear();
        }
    }
    if (ln.fd >= 0) return 0;  // an own line is open: its bytes are not these
    maybe_present();
    if (ln.len == 0) fill();
    if (waiting) *waiting = ln.len;
    if (ln.len > 0) note_activity();
    else idle_check();
    return 0;
}

int bios_read(int port, uint8_t* byte) {
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fd != ln.shared_fd || ln.fd >= 0) return 1;
    if (ln.len == 0) fill();
    if (ln.len == 0) return 1;
    *byte = pop();
    return 0;
}

int bios_write(int port, uint8_t byte) {
    int fd = shared_fd_of(port_setting(port));
    if (fd < 0 || fcntl(fd, F_GETFD) < 0) return 1;
    if (ln.hung) return 3;  // taken as done: the byte goes nowhere
    fd = sending_fd(fd);
    // The byte in the line's code (a repeated byte was coded already).
    if (ln.unwritten.empty()) ln.unwritten = code_byte(ln.code, ln.byte_coder, byte, ln.sent);
    for (;;) {
        if (ln.unwritten.empty()) return 0;
        ssize_t w = ::write(fd, ln.unwritten.data(), ln.unwritten.size());
        if (w > 0) {
            ln.unwritten.erase(0, (size_t)w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd pf {fd, POLLOUT, 0};
            poll(&pf, 1, 50);
            return 5;  // not taken: the caller repeats
        }
        ln.unwritten.clear();
        mark_hung();
        return 3;
    }
}

void bios_release(int) {}

void module_select_port(int port) { ln.port = port; }
void module_set_speed(int bps) { ln.speed = bps; }
void module_set_line_end_cr() { ln.cr_only = true; }

bool module_open() {
    if (ln.fd >= 0 || ln.connecting) module_close();
    const std::string dev = port_setting(ln.port);
    if (std::string wrong; !line_code_setting(ln.port, ln.code, wrong)) {
        // The setting names the port: the reason fits the box whole, with the
        // setting as written (its plain ASCII) and the codes there are.
        std::string shown;
        for (char c : wrong) shown += (c >= ' ' && c <= '~') ? c : '?';
        if (shown.size() > 32) shown = shown.substr(0, 31) + "~";
        dos::set_io_error(cp932::from_utf8(shown + " は文字コードではありません (sjis, utf-8, euc-jp)"));
        return false;
    }
    if (!local_echo_setting_ok(ln.port)) return false;
    if (shared_fd_of(dev) >= 0) {
        fail(dev, "が開けません: " + reason(EBADF));
        return false;
    }
    char_code::decoder_reset(ln.decoder, ln.code);
    if (Kind kind = kind_of(dev); kind != Kind::device) {
        ln.hung = false;
        ln.notice_given = false;
        clear_buffer();
        ln.failure.clear();
        int fd = open_other(dev, kind);
        if (fd == CONNECTING) {
            // The program goes on while the connection is made.
            ln.connecting = true;
            ln.kind = kind;
            ln.device = dev;
            if (ln.connect_notice) ln.connect_notice(cp932::from_utf8("接続中 " + dev));
            dos::clear_io_error();
            return true;
        }
        if (fd < 0) {
            ln.fd = -1;
            return false;
        }
        take_other(fd, kind, dev);
        dos::clear_io_error();
        return true;
    }
    // The lock is named after the device itself: two links of one name to
    // different devices are different lines, two names of one device the
    // same line.
    const std::string lock = lock_path(real_device(dev));
    if (int pid = lock_holder(lock)) {
        fail(dev, "は他のプログラムが使用中です (プロセス " + std::to_string(pid) + ")");
        return false;
    }
    int fd = ::open(dev.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EBUSY) fail(dev, "は他のプログラムが使用中です");
        else fail(dev, "が開けません: " + reason(err));
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK) fail(dev, "は他のプログラムが使用中です");
        else fail(dev, "が開けません: " + reason(err));
        return false;
    }
    ln.have_termios = false;
    if (isatty(fd)) {
        ioctl(fd, TIOCEXCL);
        if (tcgetattr(fd, &ln.saved) == 0) {
            ln.have_termios = true;
            struct termios t = ln.saved;
            cfmakeraw(&t);
            t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | CSTOPB | CRTSCTS);
            t.c_cflag |= CS8 | CLOCAL | CREAD;
            t.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            cfsetispeed(&t, speed_code(ln.speed));
            cfsetospeed(&t, speed_code(ln.speed));
            if (tcsetattr(fd, TCSANOW, &t) != 0) {
                int err = errno;
                ioctl(fd, TIOCNXCL);
                ::close(fd);
                fail(dev, "の設定ができません: " + reason(err));
                return false;
            }
        }
    }
    take_lock(lock);
    ln.fd = fd;
    ln.device = dev;
    arm_crash_restore();
    ln.hung = false;
    ln.notice_given = false;
    clear_buffer();
    int bits = 0;
    ln.watch_carrier = ioctl(fd, TIOCMGET, &bits) == 0 && (bits & TIOCM_CD);
    ln.carrier_checked = dos::ticks_ms();
    receiver_start(fd, ln.buf, BUF_SIZE, receiving_decoder());
    sender_start(fd);
    dos::clear_io_error();
    return true;
}

bool module_char_waiting() {
    exec_reap();
    if (still_connecting()) idle_check();
    if (ln.fd < 0) return false;
    maybe_present();
    if (ln.hung) watch_command();
    bool whole = whole_char_held();
    if (!whole) {
        // The descriptor is read only once the buffer holds no whole
        // character: one read then takes what the line has.
        fill();
        whole = whole_char_held();
    }
    if (whole) note_activity();
    else idle_check();
    return whole;
}

uint8_t module_get_byte() {
    if (ln.fd < 0) return 0;
    if (ln.len == 0) fill();
    long long until = ln.len == 0 ? dos::ticks_ms() + RECEIVE_TIMEOUT_MS : 0;
    while (ln.len == 0 && !ln.hung) {
        long long left = until - dos::ticks_ms();
        if (left <= 0) return 0;
        int fd = line_watch_fd();
        if (fd < 0) break;
        struct pollfd pf {fd, POLLIN, 0};
        int r = poll(&pf, 1, (int)left);
        if (r > 0) line_ready(pf.revents);
    }
    return ln.len > 0 ? pop() : 0;
}

uint16_t module_get_char() {
    uint8_t b = module_get_byte();
    if (!is_lead(b)) return b;
    return (uint16_t)(b << 8 | module_get_byte());
}

std::string_view module_buffered() {
    if (ln.fd < 0 || ln.len == 0) return {};
    int run = BUF_SIZE - ln.head;
    if (run > ln.len) run = ln.len;
    return std::string_view(reinterpret_cast<const char*>(ln.buf + ln.head), (size_t)run);
}

void module_drop(int n) {
    if (n <= 0) return;
    if (n > ln.len) n = ln.len;
    ln.head = (ln.head + n) % BUF_SIZE;
    ln.len -= n;
    give_back_room();
}

bool module_send_line(std::string_view text) {
    code_line(ln.code, text, ln.sent);
    if (ln.fd < 0 || ln.hung) return false;
    text = ln.sent.wire;
    std::string out;
    if (ln.kind == Kind::telnet) {
        // A changed echo setting is asked for first; like an answer, the
        // request is let go when the host has left no room for it.
        if (std::string ask = telnet_want_host_echo(ln.telnet, ln.want_host_echo); !ask.empty()) sender_put(ask);
        out = telnet_encode_line(ln.telnet, text);
    } else {
        out = text;
        out += ln.cr_only ? "\r" : "\r\n";
    }
    // The line goes whole or not at all: one that has not begun to leave
    // when the time is up is taken back. Once part of it has gone, the rest
    // follows as the far end reads.
    const long long until = dos::ticks_ms() + SEND_WAIT_MS;
    const uint64_t from = sender_put_total();
    if (!sender_put_within(out, SEND_WAIT_MS)) return false;
    if (sender_wait_written(from + out.size(), (int)(until - dos::ticks_ms()))) return true;
    return !sender_take_back(from);
}

void module_close() {
    if (ln.connecting) {
        connect_cancel();
        ln.connecting = false;
        if (ln.connect_notice) ln.connect_notice({});
    }
    if (ln.fd < 0) return;
    sender_stop(ln.hung ? 0 : CLOSE_DRAIN_MS);
    receiver_stop();
    crash.armed = 0;
    if (ln.have_termios) {
        restore_modes(ln.fd);
        ioctl(ln.fd, TIOCNXCL);
    }
    if (ln.kind == Kind::device) flock(ln.fd, LOCK_UN);
    ::close(ln.fd);
    ln.fd = -1;
    ln.have_termios = false;
    exec_end(ln.exec);  // after the close: its pty has hung up
    ln.kind = Kind::device;
    if (!ln.lock_file.empty()) {
        ::unlink(ln.lock_file.c_str());
        ln.lock_file.clear();
    }
    clear_buffer();
}

void module_set_host_echo(bool wanted) { ln.want_host_echo = wanted; }

void set_connect_notice(ConnectNotice hook) { ln.connect_notice = hook; }

bool connecting() { return still_connecting(); }

void cancel_connecting() {
    if (!still_connecting()) return;
    connect_cancel();
    ln.connecting = false;
    if (ln.connect_notice) ln.connect_notice({});
    ln.failure = "中止しました";
    ln.hung = true;
    ln.notice_given = true;
}

bool take_open_failure() {
    if (ln.failure.empty()) return false;
    fail(ln.device, "に接続できません: " + ln.failure);
    ln.failure.clear();
    return true;
}

bool hung_up() { return ln.hung; }

bool take_hangup_notice() {
    if (!ln.hung || ln.notice_given) return false;
    ln.notice_given = true;
    return true;
}

std::string module_code_name(int port) {
    char_code::Code code;
    std::string wrong;
    if (!line_code_setting(port, code, wrong)) {
        // As the user wrote it, as far as it is plain ASCII.
        std::string shown = wrong.substr(wrong.find('=') + 1);
        for (char& c : shown)
            if (c < ' ' || c > '~') c = '?';
        return shown;
    }
    return char_code::code_name(code);
}

int module_unheld_sent() { return ln.sent.unheld; }

std::string_view module_sent_as() { return ln.sent.as_sent; }

bool module_secret_asked() {
    return ln.fd >= 0 && ln.kind == Kind::exec && !ln.hung && exec_reads_secret(ln.fd);
}

}  // namespace serial
