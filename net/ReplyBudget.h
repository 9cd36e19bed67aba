// How many replies may wait in the system for a neighbour that has not answered yet.
//
// A datagram to a host of a local network whose hardware address is not known waits in the
// system's neighbour queue while the host is asked (about 3 s, three probes), and all that time
// it is charged to the sending socket's send buffer. Reports naming hosts that do not exist would
// fill the buffer that way and starve every other send. Replies to a host that is known (a real
// reader asked for our address before it sent us anything) pass freely. A host that was never
// asked gets one reply, which starts the asking, from a budget of first contacts: so a reader
// that only broadcasts is asked and then known, however many forged hosts compete. A host that
// is being asked, or did not answer, gets a few places, and all of those hosts together a few
// dozen, over the time the system holds their datagrams; the rest are dropped.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>

#include "net/SocketOptions.h"

namespace t55::net {

class UnresolvedReplyBudget {
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        // Replies one host being asked may have waiting, and all such hosts together.
        std::size_t perDestination = 4;
        std::size_t shared = 64;
        // First replies to hosts never asked, all hosts together.
        std::size_t firstContacts = 256;
        // How long the system keeps a datagram that waits for its neighbour.
        std::chrono::milliseconds window{3000};
    };

    UnresolvedReplyBudget() = default;
    explicit UnresolvedReplyBudget(Limits limits) : limits_(limits) {}

    // True when one more reply to `destination`, whose neighbour is in `state`, may go now; a
    // reply to a host that is not resolved is then counted for the window.
    bool TryTake(std::uint32_t destination, NeighbourState state, Clock::time_point now);

    std::size_t InWindow() const { return taken_.size(); }

private:
    void Expire(Clock::time_point now);

    struct Taken {
        Clock::time_point at;
        std::uint32_t destination;
        bool firstContact;
    };
    Limits limits_;
    std::deque<Taken> taken_;
    std::size_t firstContacts_ = 0;
    std::size_t shared_ = 0;
    std::unordered_map<std::uint32_t, std::size_t> perDestination_;
};

// What the system knows of each destination's neighbour. A resolved host stays resolved for
// kRemembered before the system is asked again; any other is asked every time, so a reader is
// free of the limits as soon as it has answered.
class NeighbourStates {
public:
    using Clock = std::chrono::steady_clock;
    using Lookup = std::function<NeighbourState(std::uint32_t destination)>;

    static constexpr std::chrono::milliseconds kRemembered{1000};
    // Beyond this many remembered hosts, the forgotten ones are swept out.
    static constexpr std::size_t kMaxRemembered = 4096;

    explicit NeighbourStates(Lookup lookup) : lookup_(std::move(lookup)) {}

    NeighbourState StateOf(std::uint32_t destination, Clock::time_point now);
    void Forget() { resolvedAt_.clear(); }
    std::size_t Remembered() const { return resolvedAt_.size(); }

private:
    Lookup lookup_;
    std::unordered_map<std::uint32_t, Clock::time_point> resolvedAt_;
};

}  // namespace t55::net
