// How many replies may wait in the system for a neighbour that has not answered yet.
//
// A datagram to a host of a local network whose hardware address is not known waits in the
// system's neighbour queue while the host is asked (about 3 s, three probes), and all that time
// it is charged to the sending socket's send buffer. Reports naming hosts that do not exist would
// fill the buffer that way and starve every other send. Replies to a host that is known (a real
// reader asked for our address before it sent us anything) pass freely; replies to one that is
// not get a few places each and a few dozen in all over that time, and the rest are dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

namespace t55::net {

class UnresolvedReplyBudget {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // Replies one unresolved host may have waiting, and all unresolved hosts together.
        std::size_t perDestination = 4;
        std::size_t shared = 64;
        // How long the system keeps a datagram that waits for its neighbour.
        std::chrono::milliseconds window{3000};
    };

    UnresolvedReplyBudget() = default;
    explicit UnresolvedReplyBudget(Limits limits) : limits_(limits) {}

    // True when one more reply to the unresolved `destination` may go now; it is then counted
    // against both limits for the window.
    bool TryTake(std::uint32_t destination, Clock::time_point now);

    std::size_t InWindow() const { return taken_.size(); }

private:
    void Expire(Clock::time_point now);

    struct Taken {
        Clock::time_point at;
        std::uint32_t destination;
    };
    Limits limits_;
    std::deque<Taken> taken_;
    std::unordered_map<std::uint32_t, std::size_t> perDestination_;
};

// Which destinations are known to have answered for their hardware address. A known host stays
// known for kRemembered before the system is asked again; a host that is not known is asked
// every time, so a reader is free of the limit as soon as it has answered.
class ResolvedNeighbours {
public:
    using Clock = std::chrono::steady_clock;
    // Asks the system: true when the host is resolved (or off-link, or the system cannot say).
    using Lookup = std::function<bool(std::uint32_t destination)>;

    static constexpr std::chrono::milliseconds kRemembered{1000};
    // Beyond this many remembered hosts, the forgotten ones are swept out.
    static constexpr std::size_t kMaxRemembered = 4096;

    explicit ResolvedNeighbours(Lookup lookup) : lookup_(std::move(lookup)) {}

    bool IsResolved(std::uint32_t destination, Clock::time_point now);
    void Forget() { resolvedAt_.clear(); }
    std::size_t Remembered() const { return resolvedAt_.size(); }

private:
    Lookup lookup_;
    std::unordered_map<std::uint32_t, Clock::time_point> resolvedAt_;
};

}  // namespace t55::net
