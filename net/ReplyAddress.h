// Which addresses a reply to a report may go to. A report names the address its reply goes to,
// and anyone on the network can send one, so an address that no reader can have is refused:
// otherwise one datagram would make the console broadcast a command that every reader obeys, or
// talk to itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "net/SocketOptions.h"

namespace t55::net {

// Why a reply address is refused; None for an address a reader can have.
enum class ReplyRefusal {
    None,
    ThisNetwork,       // 0.0.0.0/8
    Loopback,          // 127.0.0.0/8
    Multicast,         // 224.0.0.0/4
    Reserved,          // 240.0.0.0/4 but the limited broadcast
    LimitedBroadcast,  // 255.255.255.255
    SubnetBroadcast,   // the broadcast address of a network of this host
    NetworkAddress,    // the network address (host part zero) of a network of this host
    OwnAddress,        // an address of this host
};

// `address` host order (first octet in the high byte); `networks` this host's addresses with
// their masks. A network's broadcast and network addresses count only where the network has
// them: a /31 or /32 has neither, so its two or one addresses are hosts.
ReplyRefusal RefusedReplyAddress(std::uint32_t address, std::span<const LocalNetwork> networks);

// Words for the log: "limited broadcast", "an address of this host", ...
const char* ReplyRefusalText(ReplyRefusal refusal);

// This host's networks as last read from the system, read again when the copy is older than
// kLocalNetworkRefresh or when told the system's addresses changed. Every user of the host's
// addresses asks this one copy, so an address monitor has one place to poke.
class LocalNetworkCache {
public:
    using Clock = std::chrono::steady_clock;
    using Reader = std::function<std::vector<LocalNetwork>()>;

    static constexpr std::chrono::seconds kLocalNetworkRefresh{2};

    explicit LocalNetworkCache(Reader read = LocalIpv4Networks);

    const std::vector<LocalNetwork>& Current(Clock::time_point now);
    bool IsLocalAddress(std::uint32_t address, Clock::time_point now);
    // The next question reads the system afresh (addresses came or went).
    void Invalidate() { stale_ = true; }

private:
    Reader read_;
    std::vector<LocalNetwork> networks_;
    Clock::time_point readAt_{};
    bool stale_ = true;
};

}  // namespace t55::net
