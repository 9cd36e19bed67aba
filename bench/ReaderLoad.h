// What the loads that play readers against a host share: reading their options, opening the
// readers' sockets, keeping each reader's swipes by sequence until they are answered or lost,
// and the stop that SIGINT and SIGTERM ask for.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ipv4Address.h"

namespace t55::bench {

// An option's value that cannot be used; the load prints it above its usage.
struct OptionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline double Number(std::string_view option, const char* text, double low, double high) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || errno != 0 || !(value >= low && value <= high)) {
        throw OptionError(std::string(option) + " takes a number from " + std::to_string(low) +
                          " to " + std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

inline core::Ipv4Address Address(std::string_view option, std::string_view text) {
    const auto parsed = core::Ipv4Address::Parse(text, core::LeadingZeros::Refused);
    if (!parsed) {
        throw OptionError(std::string(option) + " takes a dotted address, not \"" +
                          std::string(text) + "\"");
    }
    return *parsed;
}

// "A,B,..." as its addresses, in order; none for an empty text.
inline std::vector<core::Ipv4Address> Addresses(std::string_view option, std::string_view list) {
    std::vector<core::Ipv4Address> addresses;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        addresses.push_back(Address(option, list.substr(0, comma)));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return addresses;
}

inline sockaddr_in SocketAddress(const core::Ipv4Address& address, std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address.Value());
    return a;
}

// A non-blocking UDP socket, `prepare` applied to it before it is bound to address:port. Its
// buffers hold 8 MiB each way, past the system's limit where we may, so that a load that falls
// behind a moment loses nothing to a full buffer.
template <typename Prepare>
int OpenSocket(const core::Ipv4Address& address, std::uint16_t port, Prepare prepare) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    }
    prepare(fd);
    const int buffer = 8 * 1024 * 1024;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer) != 0) {
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    }
    const sockaddr_in local = SocketAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        throw std::runtime_error("cannot bind " + address.Text() + ":" + std::to_string(port) +
                                 ": " + std::strerror(errno));
    }
    return fd;
}

// A reader's sequence is 16 bits: whether `rate` swipes a second over `readers` readers could
// bring one round to a swipe that may still be answered, so that a late acknowledgement would be
// taken for the new swipe's.
inline bool SequenceComesRound(double rate, std::size_t readers, int ackTimeoutMs) {
    const double perReader = rate / static_cast<double>(readers);
    return perReader * (ackTimeoutMs / 1000.0 + 1.0) > 60000;
}

// What came of a load's swipes.
struct SwipeFigures {
    std::uint64_t sent = 0, acked = 0, lost = 0, late = 0, duplicate = 0, stray = 0, unsent = 0;
};

// One reader's swipes by their 16-bit sequence: when each was sent (`Time`, the load's clock)
// and whether it is still awaited. Swipes go out in sequence order, so the settled ones are a
// prefix; an acked one keeps its state until its sequence comes round again, so that a
// duplicate is known as one.
template <typename Time>
struct SwipeSequences {
    enum class State : std::uint8_t { Free, Pending, Acked, Lost };
    std::vector<Time> sentAt = std::vector<Time>(65536);
    std::vector<State> state = std::vector<State>(65536, State::Free);
    std::uint64_t sent = 0;     // swipes sent; the next goes out under sequence sent % 65536
    std::uint64_t checked = 0;  // swipes before this one have been acked or declared lost

    bool Awaited(std::uint16_t sequence) const { return state[sequence] == State::Pending; }

    void Sent(std::uint16_t sequence, Time at) {
        sentAt[sequence] = at;
        state[sequence] = State::Pending;
        ++sent;
    }

    // Counts an acknowledgement of `sequence` into `f`; true when it is the first for a swipe
    // still awaited, which is then acked.
    bool Answer(std::size_t sequence, SwipeFigures& f) {
        switch (state[sequence]) {
            case State::Pending:
                state[sequence] = State::Acked;
                ++f.acked;
                return true;
            case State::Acked: ++f.duplicate; return false;
            case State::Lost: ++f.late; return false;
            case State::Free: ++f.stray; return false;
        }
        return false;
    }

    // Every swipe still unanswered `timeout` after it was sent is lost (every one at all with
    // `settleAll`), counted into `f`; gives how many this call lost.
    template <typename Duration>
    std::size_t Sweep(Time now, Duration timeout, bool settleAll, SwipeFigures& f) {
        std::size_t lost = 0;
        while (checked < sent) {
            const std::size_t sequence = checked % 65536;
            State& s = state[sequence];
            if (s == State::Pending) {
                if (!settleAll && now - sentAt[sequence] < timeout) {
                    break;
                }
                s = State::Lost;
                ++lost;
            }
            ++checked;
        }
        f.lost += lost;
        return lost;
    }
};

// Set by SIGINT or SIGTERM once RunLoad has begun: the load stops sending and reports.
inline std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

// Reads the options with `parse`, which throws OptionError for a value it cannot use, and hands
// that to `usage` (which prints it above the usage and exits); then runs the load with the stop
// signals caught, and tells an error on the way as "NAME: WHY" with exit status 1.
template <typename Parse, typename Usage, typename Run>
int RunLoad(const char* name, Parse parse, Usage usage, Run run) {
    auto options = [&] {
        try {
            return parse();
        } catch (const OptionError& error) {
            usage(error.what());
            std::exit(2);
        }
    }();
    const auto requestStop = [](int) { stopRequested = true; };
    std::signal(SIGINT, requestStop);
    std::signal(SIGTERM, requestStop);
    try {
        return run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
}

}  // namespace t55::bench
