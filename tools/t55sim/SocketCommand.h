// What t55sim's socket commands (peer, site) share: the stop signals, their address and linger
// options, and opening the socket with its announcement.
#pragma once

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/Ipv4Address.h"
#include "tools/common/CommandArgs.h"
#include "portable/Wakeup.h"
#include "tools/t55sim/PeerSocket.h"

namespace t55::simtool {

inline constexpr int kExitFailure = 1;
// The kernel's default holds only a few hundred small datagrams: a burst of answers, or a
// console searching many times, would be lost.
inline constexpr int kReceiveBufferBytes = 4 * 1024 * 1024;
// ENOBUFS (a full device queue) does not wake poll(); look again after this pause.
inline constexpr int kNoBufferRetryMs = 1;
// How long a full socket or device queue may take no datagram at all before the send is given
// up and reported: long enough for any queue to drain, short enough not to look hung.
inline constexpr std::chrono::milliseconds kStuckLimit{2000};

// Whether a send refused with `error` may go through once there is room: the socket's buffer or
// the device queue was full.
bool RefusedForRoom(int error);

// Waits up to `left` for the room a send refused with `error` lacked (a full socket wakes poll()
// once it has some; a full device queue does not, so that is looked at again after
// kNoBufferRetryMs). True when a stop signal on `stopFd` came instead.
bool AwaitRoom(const PeerSocket& socket, int error, std::chrono::steady_clock::duration left,
               int stopFd);

// Signals that become readable events of a poll() loop instead of acting at once, from the
// moment this is made. The previous signal mask comes back on leaving; objects of this kind are
// left in the reverse order of their making. On Windows, where a wait takes sockets only, a
// loopback socket stands for them: Ctrl-C, Ctrl-Break and the console's closing for SIGINT and
// SIGTERM; the state signal has no such event there.
class WatchedSignals {
public:
    explicit WatchedSignals(std::initializer_list<int> signals);
    ~WatchedSignals();
    WatchedSignals(const WatchedSignals&) = delete;
    WatchedSignals& operator=(const WatchedSignals&) = delete;

    // -1 when the system refused (errno tells why).
    int Descriptor() const { return fd_; }
    // Takes what has arrived; true when at least one signal had.
    bool Take();

private:
#if defined(_WIN32)
    std::unique_ptr<portable::Wakeup> wakeup_;
#else
    sigset_t set_{};
    sigset_t previous_{};
#endif
    int fd_ = -1;
};

// The signal that asks t55sim site for every reader's state.
#if defined(_WIN32)
inline constexpr int kStateSignal = -1;
#else
inline constexpr int kStateSignal = SIGUSR1;
#endif

// SIGTERM and SIGINT, so that a stop flushes the output and returns like the end of input does.
class StopSignals : public WatchedSignals {
public:
    StopSignals() : WatchedSignals{SIGTERM, SIGINT} {}
};

// The address texts of the options and of the peer's input lines: dotted decimal without leading
// zeros, which other tools read as octal. The text ends at its first NUL, as it does for the
// console's endpoint and for the system's calls that read a C string, so an input line with a
// NUL behind the address names the same host here as there.
std::optional<core::Ipv4Address> ParseAddressText(std::string_view text);

// --NAME as a dotted address, or `fallback` when not given; a usage error for any other text.
core::Ipv4Address AddressOption(const tools::ParsedArgs& parsed, std::string_view name,
                                core::Ipv4Address fallback);

// --linger: milliseconds, 0 or more, or -1 for "until stopped".
int ParseLinger(const std::string& text);

// --to-port: where datagrams go, so a port from 1 to 65535 (0 is only for binding).
std::uint16_t ParseToPort(const std::string& text);

// What a socket command does once its socket is open: gives the exit code.
using SocketCommandBody = std::function<int(PeerSocket& socket, int stopFd)>;

// Watches for the stop signals, opens a socket on `bind`, asks for kReceiveBufferBytes and
// prints the listening line:
//   {"listening":{"address":"0.0.0.0","port":39169,"rcvbuf":N}}
// then runs `body` with the socket and the stop signals' descriptor. A failure before that goes
// to `err` as "t55sim: <reason>" and gives kExitFailure.
int RunOnSocket(Ipv4Endpoint bind, std::ostream& out, std::ostream& err,
                const SocketCommandBody& body);

}  // namespace t55::simtool
