// Which addresses a reply to a report may go to.
#include "net/ReplyAddress.h"

#include <algorithm>
#include <bit>

namespace t55::net {

namespace {

// Compares the leading `prefix` bits; `network` must have its host bits clear, or nothing matches.
// Prefix 0 has its own case because shifting a 32-bit value by 32 is undefined.
constexpr bool In(std::uint32_t address, std::uint32_t network, int prefix) {
    const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
    return (address & mask) == network;
}

// Networks with at least two host bits have a broadcast and a network address.
constexpr int kLongestPrefixWithBroadcast = 30;

}  // namespace

ReplyRefusal RefusedReplyAddress(std::uint32_t address, std::span<const LocalNetwork> networks) {
    if (address == 0xFFFFFFFFU) {
        return ReplyRefusal::LimitedBroadcast;
    }
    if (In(address, 0xF0000000U, 4)) {
        return ReplyRefusal::Reserved;
    }
    if (In(address, 0xE0000000U, 4)) {
        return ReplyRefusal::Multicast;
    }
    if (In(address, 0x7F000000U, 8)) {
        return ReplyRefusal::Loopback;
    }
    if (In(address, 0x00000000U, 8)) {
        return ReplyRefusal::ThisNetwork;
    }
    for (const LocalNetwork& network : networks) {
        if (network.address == address) {
            return ReplyRefusal::OwnAddress;
        }
    }
    for (const LocalNetwork& network : networks) {
        const int prefix = std::popcount(network.mask);
        if (network.address != 0 && prefix <= kLongestPrefixWithBroadcast &&
            address == ((network.address & network.mask) | ~network.mask)) {
            return ReplyRefusal::SubnetBroadcast;
        }
    }
    for (const LocalNetwork& network : networks) {
        const int prefix = std::popcount(network.mask);
        if (network.address != 0 && prefix > 0 && prefix <= kLongestPrefixWithBroadcast &&
            address == (network.address & network.mask)) {
            return ReplyRefusal::NetworkAddress;
        }
    }
    return ReplyRefusal::None;
}

const char* ReplyRefusalText(ReplyRefusal refusal) {
    switch (refusal) {
        case ReplyRefusal::None: return "a host";
        case ReplyRefusal::ThisNetwork: return "an address of 0.0.0.0/8";
        case ReplyRefusal::Loopback: return "a loopback address";
        case ReplyRefusal::Multicast: return "a multicast address";
        case ReplyRefusal::Reserved: return "a reserved address";
        case ReplyRefusal::LimitedBroadcast: return "the limited broadcast";
        case ReplyRefusal::SubnetBroadcast: return "the broadcast address of a local network";
        case ReplyRefusal::NetworkAddress: return "the network address of a local network";
        case ReplyRefusal::OwnAddress: return "an address of this host";
    }
    return "a refused address";
}

LocalNetworkCache::LocalNetworkCache(Reader read) : read_(std::move(read)) {}

// Returns a reference to the cache's own vector, which a later call may refill. A copy read at 0 s
// still serves at 1.9 s and is replaced at 2 s.
const std::vector<LocalNetwork>& LocalNetworkCache::Current(Clock::time_point now) {
    if (stale_ || now - readAt_ >= kLocalNetworkRefresh) {
        networks_ = read_();
        readAt_ = now;
        stale_ = false;
    }
    return networks_;
}

bool LocalNetworkCache::IsLocalAddress(std::uint32_t address, Clock::time_point now) {
    const auto& networks = Current(now);
    return std::any_of(networks.begin(), networks.end(),
                       [address](const LocalNetwork& n) { return n.address == address; });
}

}  // namespace t55::net
