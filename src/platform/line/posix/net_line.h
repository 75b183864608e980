// A line over TCP: the connection a "telnet:" or "tcp:" line is made of.
#pragma once
#include <string>
#include <string_view>

namespace px {

// "HOST:PORT", the host a name or an address, an IPv6 address in brackets
// ("[::1]:2323"), the port a number from 1 to 65535. False with the reason
// (UTF-8, to follow the setting) when the text is not one.
bool split_host_port(std::string_view text, std::string& host, std::string& port, std::string& why);

// Told how connecting goes: at the start (0) and at each whole second that
// passes. A false return gives up.
using ConnectTick = bool (*)(int seconds, void* context);

// Resolves and connects within timeout_ms, trying each address of the host
// in turn. The connected socket (non-blocking, closed on exec), or -1 and
// the reason: why (UTF-8: host not found, refused, timed out, given up),
// or else the error number err. A cancel_fd that becomes readable gives
// up at once.
int net_connect(const std::string& host, const std::string& port, int timeout_ms, ConnectTick tick,
                void* context, std::string& why, int& err, int cancel_fd = -1);

// The same on a thread of its own, so that the program goes on meanwhile:
// one attempt at a time. False when no attempt could be started.
bool connect_begin(const std::string& host, const std::string& port, int timeout_ms);
// Readable once the attempt has ended; -1 without one.
int connect_wait_fd();
bool connect_over();
// Once it is over: the socket, or -1 with the reason as net_connect gives
// it. The attempt is then done with.
int connect_result(std::string& why, int& err);
// Gives the attempt up at once: what it had made is closed.
void connect_cancel();

}  // namespace px
