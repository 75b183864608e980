/*
 * Brings lines that are not devices into use: a command on a pty, or a network connection made on
 * a thread or, when none can be started, waited for in place. A descriptor goes to take_other,
 * which fills the shared state ln and starts the traffic. After CONNECTING, ln.connecting, ln.kind
 * and ln.device must be set, and polling still_connecting then completes the opening. A failure
 * found that late stays in ln.failure until take_open_failure reports it.
 */
#include "platform/line/posix/other_line.h"

#include "platform/dos.h"
#include "platform/line/posix/crash_restore.h"
#include "platform/line/posix/exec_line.h"
#include "platform/line/posix/line_error.h"
#include "platform/line/posix/line_reading.h"
#include "platform/line/posix/line_receiver.h"
#include "platform/line/posix/line_sender.h"
#include "platform/line/posix/net_line.h"
#include "platform/line/posix/telnet.h"
#include "platform/text/cp932.h"

namespace px {
namespace {

constexpr int CONNECT_TIMEOUT_MS = 10000;

// The notice while a network line connects: "接続中 telnet:HOST:PORT", with
// the seconds waited once there are any.
bool tell_connecting(int seconds, void* context) {
    // With no hook there is nothing to show, but true still lets the attempt go on.
    if (!ln.connect_notice) return true;
    std::string text = "接続中 " + *static_cast<const std::string*>(context);
    if (seconds > 0) text += " (" + std::to_string(seconds) + "秒)";
    ln.connect_notice(cp932::from_utf8(text));
    return true;
}

}  // namespace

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
    // The prefix is cut off by its length: "tcp:host:23" loses 4 characters and leaves "host:23".
    if (!split_host_port(setting.substr(kind == Kind::telnet ? 7 : 4), host, port, why)) {
        fail(setting, why);
        return -1;
    }
    if (connect_begin(host, port, CONNECT_TIMEOUT_MS)) return CONNECTING;
    // No thread to connect on: the program waits for it here.
    int err = 0;
    int fd = net_connect(host, port, CONNECT_TIMEOUT_MS, tell_connecting, const_cast<std::string*>(&setting), why, err);
    // The empty notice follows success and failure alike, before any error is reported.
    if (ln.connect_notice) ln.connect_notice({});
    if (fd < 0) fail(setting, "に接続できません: " + (why.empty() ? reason(err) : why));
    return fd;
}

void take_other(int fd, Kind kind, const std::string& setting) {
    ln.fd = fd;
    ln.kind = kind;
    ln.device = setting;
    ln.have_termios = false;
    ln.watch_carrier = false;
    ln.carrier_checked = ln.command_checked = dos::ticks_ms();
    arm_crash_restore();
    // The sender has to run before the telnet opening is put into it below.
    sender_start(fd);
    if (kind == Kind::telnet) {
        // The reset comes first because telnet_opening records in this state the requests it
        // makes.
        telnet_reset(ln.telnet, ln.want_host_echo, ln.code);
        sender_put(telnet_opening(ln.telnet));
    } else {
        receiver_start(fd, ln.buf, BUF_SIZE, receiving_decoder());
    }
}

bool still_connecting() {
    if (!ln.connecting) return false;
    if (!connect_over()) return true;
    // Cleared before the result is collected, since connect_result ends the attempt and must not
    // be asked again.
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

}  // namespace px

namespace serial {

using namespace px;

bool connecting() { return still_connecting(); }

void cancel_connecting() {
    // This check may itself complete an attempt that has just ended; the line is then connected or
    // failed, and there is nothing left to cancel.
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
    // Emptied so that a failure is reported once.
    ln.failure.clear();
    return true;
}

bool module_secret_asked() {
    return ln.fd >= 0 && ln.kind == Kind::exec && !ln.hung && exec_reads_secret(ln.fd);
}

}  // namespace serial
