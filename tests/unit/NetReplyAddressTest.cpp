// Where a reply to a report may go, how long the host's networks are trusted, and how many
// replies may wait for hosts that have not answered ARP.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/ReplyAddress.h"
#include "net/ReplyBudget.h"

namespace t55::net {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::uint32_t A(const char* text) {
    return core::Ipv4Address::Parse(text, core::LeadingZeros::Refused)->Value();
}

LocalNetwork Net(const char* address, const char* mask, const char* interface) {
    return {A(address), A(mask), interface};
}

TEST(ReplyAddressRule, RefusesEveryAddressNoReaderCanHaveAndAnswersEveryOtherHost) {
    const std::vector<LocalNetwork> host{
        Net("127.0.0.1", "255.0.0.0", "lo"),
        Net("10.55.0.1", "255.255.255.0", "eth0"),
        Net("192.168.7.20", "255.255.252.0", "eth1"),   // a /22: broadcast 192.168.7.255
        Net("172.16.9.1", "255.255.255.252", "tun0"),   // a /30: the longest with a broadcast
        Net("100.64.0.10", "255.255.255.254", "p2p0"),  // a /31: both addresses are hosts
        Net("198.51.100.5", "255.255.255.255", "wg0"),  // a /32
        Net("0.0.0.0", "0.0.0.0", "veth9"),             // an adapter without address
    };
    struct Case {
        const char* address;
        ReplyRefusal refusal;
    };
    const std::vector<Case> cases{
        {"255.255.255.255", ReplyRefusal::LimitedBroadcast},
        {"240.0.0.1", ReplyRefusal::Reserved},
        {"254.255.255.255", ReplyRefusal::Reserved},
        {"224.0.0.1", ReplyRefusal::Multicast},
        {"239.255.255.250", ReplyRefusal::Multicast},
        {"127.0.0.1", ReplyRefusal::Loopback},
        {"127.255.255.255", ReplyRefusal::Loopback},
        {"0.0.0.0", ReplyRefusal::ThisNetwork},
        {"0.255.1.2", ReplyRefusal::ThisNetwork},
        {"10.55.0.1", ReplyRefusal::OwnAddress},
        {"192.168.7.20", ReplyRefusal::OwnAddress},
        {"198.51.100.5", ReplyRefusal::OwnAddress},
        {"10.55.0.255", ReplyRefusal::SubnetBroadcast},
        {"192.168.7.255", ReplyRefusal::SubnetBroadcast},
        {"172.16.9.3", ReplyRefusal::SubnetBroadcast},
        {"10.55.0.0", ReplyRefusal::NetworkAddress},
        {"192.168.4.0", ReplyRefusal::NetworkAddress},  // the /22's first address
        {"172.16.9.0", ReplyRefusal::NetworkAddress},
        // Hosts: a reader of a local network, one behind a gateway, the edges of the classes.
        {"10.55.0.7", ReplyRefusal::None},
        {"10.55.0.254", ReplyRefusal::None},
        {"10.55.1.255", ReplyRefusal::None},     // another network's broadcast looks like a host
        {"10.55.1.0", ReplyRefusal::None},       // and so does another network's network address
        {"192.168.6.0", ReplyRefusal::None},     // inside the /22, not its network address
        {"198.51.100.0", ReplyRefusal::None},    // outside the /32
        {"192.168.6.255", ReplyRefusal::None},   // inside the /22, not its broadcast
        {"100.64.0.11", ReplyRefusal::None},     // the other end of the /31
        {"100.64.0.10", ReplyRefusal::OwnAddress},  // a /31 has no network address either
        {"198.51.100.255", ReplyRefusal::None},  // a /32 has no broadcast
        {"172.16.9.2", ReplyRefusal::None},
        {"1.0.0.0", ReplyRefusal::None},
        {"126.255.255.255", ReplyRefusal::None},
        {"128.0.0.0", ReplyRefusal::None},
        {"223.255.255.255", ReplyRefusal::None},
        {"8.8.8.8", ReplyRefusal::None},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RefusedReplyAddress(A(c.address), host), c.refusal) << c.address;
    }
    // Without any network known, only the classes no host ever has are refused.
    EXPECT_EQ(RefusedReplyAddress(A("10.55.0.255"), {}), ReplyRefusal::None);
    EXPECT_EQ(RefusedReplyAddress(A("255.255.255.255"), {}), ReplyRefusal::LimitedBroadcast);
}

TEST(LocalNetworkCache, ReadsTheSystemAgainOnlyWhenOldOrToldAndKnowsItsAddresses) {
    int reads = 0;
    std::vector<LocalNetwork> system{Net("10.55.0.1", "255.255.255.0", "eth0")};
    LocalNetworkCache cache([&] {
        ++reads;
        return system;
    });
    const Clock::time_point start{};
    EXPECT_TRUE(cache.IsLocalAddress(A("10.55.0.1"), start));
    EXPECT_EQ(reads, 1);

    system.push_back(Net("10.66.0.1", "255.255.0.0", "eth1"));  // an address added meanwhile
    EXPECT_FALSE(cache.IsLocalAddress(A("10.66.0.1"), start + 1s)) << "still the old copy";
    EXPECT_EQ(cache.Current(start + 1900ms).size(), 1u);
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(cache.IsLocalAddress(A("10.66.0.1"), start + 2s));
    EXPECT_EQ(reads, 2);

    system.clear();
    cache.Invalidate();
    EXPECT_FALSE(cache.IsLocalAddress(A("10.55.0.1"), start + 2100ms));
    EXPECT_EQ(reads, 3);
}

TEST(UnresolvedReplyBudget, CapsEachHostBeingAskedAndAllOfThemOverTheWindow) {
    UnresolvedReplyBudget budget({/*perDestination=*/2, /*shared=*/5, /*firstContacts=*/0,
                                  /*window=*/3000ms});
    const auto take = [&](std::uint32_t host, Clock::time_point at) {
        return budget.TryTake(host, NeighbourState::Asking, at);
    };
    const Clock::time_point t0{};
    EXPECT_TRUE(take(1, t0));
    EXPECT_TRUE(take(1, t0 + 10ms));
    EXPECT_FALSE(take(1, t0 + 20ms)) << "the host's own cap";
    EXPECT_TRUE(take(2, t0 + 20ms)) << "another host still has its places";
    EXPECT_TRUE(take(3, t0 + 1000ms));
    EXPECT_TRUE(take(4, t0 + 1000ms));
    EXPECT_FALSE(take(5, t0 + 1000ms)) << "the shared cap";
    EXPECT_EQ(budget.InWindow(), 5u);
    EXPECT_TRUE(budget.TryTake(9, NeighbourState::Resolved, t0 + 1000ms))
        << "a resolved host is never limited";
    EXPECT_TRUE(budget.TryTake(9, NeighbourState::Unknown, t0 + 1000ms))
        << "nor one the system could not tell of";
    EXPECT_EQ(budget.InWindow(), 5u);

    // The first reply has waited out the window: one place is free again, for any host.
    EXPECT_FALSE(take(5, t0 + 2999ms));
    EXPECT_TRUE(take(5, t0 + 3000ms));
    EXPECT_FALSE(take(6, t0 + 3005ms));
    EXPECT_TRUE(take(1, t0 + 3010ms)) << "host 1's second place is free again";
    EXPECT_FALSE(take(1, t0 + 3015ms));

    // A quiet spell frees everything.
    for (std::uint32_t host = 10; host < 15; ++host) {
        EXPECT_TRUE(take(host, t0 + 10s)) << host;
    }
    EXPECT_FALSE(take(20, t0 + 10s));
}

// A reader that only broadcasts never asked for our address: its first reply must go, or it is
// never asked and never known, however many forged hosts hold the shared places.
TEST(UnresolvedReplyBudget, AHostNeverAskedGetsOneFirstReplyFromItsOwnBudget) {
    UnresolvedReplyBudget budget({/*perDestination=*/1, /*shared=*/2, /*firstContacts=*/3,
                                  /*window=*/3000ms});
    const Clock::time_point t0{};
    EXPECT_TRUE(budget.TryTake(100, NeighbourState::Asking, t0));
    EXPECT_TRUE(budget.TryTake(101, NeighbourState::Asking, t0));
    EXPECT_FALSE(budget.TryTake(102, NeighbourState::Asking, t0)) << "the shared places are taken";

    EXPECT_TRUE(budget.TryTake(7, NeighbourState::Unasked, t0 + 1ms)) << "the first contact";
    // Still no entry (the system has not made it yet): that is no second first contact.
    EXPECT_FALSE(budget.TryTake(7, NeighbourState::Unasked, t0 + 2ms));
    EXPECT_FALSE(budget.TryTake(7, NeighbourState::Asking, t0 + 3ms));
    EXPECT_TRUE(budget.TryTake(7, NeighbourState::Resolved, t0 + 4ms)) << "it answered";

    EXPECT_TRUE(budget.TryTake(8, NeighbourState::Unasked, t0 + 5ms));
    EXPECT_TRUE(budget.TryTake(9, NeighbourState::Unasked, t0 + 5ms));
    EXPECT_FALSE(budget.TryTake(10, NeighbourState::Unasked, t0 + 5ms))
        << "first contacts have their own cap, and the shared places are taken";
    EXPECT_EQ(budget.InWindow(), 5u);
    EXPECT_TRUE(budget.TryTake(10, NeighbourState::Unasked, t0 + 3001ms)) << "the window slid";
}

TEST(NeighbourStates, AResolvedHostIsRememberedForASecondAnyOtherAskedEveryTime) {
    std::vector<std::uint32_t> asked;
    NeighbourState system = NeighbourState::Unasked;
    NeighbourStates neighbours([&](std::uint32_t host) {
        asked.push_back(host);
        return system;
    });
    const Clock::time_point t0{};
    EXPECT_EQ(neighbours.StateOf(7, t0), NeighbourState::Unasked);
    system = NeighbourState::Asking;
    EXPECT_EQ(neighbours.StateOf(7, t0 + 1ms), NeighbourState::Asking);
    EXPECT_EQ(asked.size(), 2u) << "a host that has not answered is asked again at once";

    system = NeighbourState::Resolved;  // the host answered ARP
    EXPECT_EQ(neighbours.StateOf(7, t0 + 2ms), NeighbourState::Resolved);
    EXPECT_EQ(neighbours.StateOf(7, t0 + 900ms), NeighbourState::Resolved);
    EXPECT_EQ(asked.size(), 3u);

    system = NeighbourState::Asking;  // the entry failed meanwhile: seen once the second is over
    EXPECT_EQ(neighbours.StateOf(7, t0 + 1001ms), NeighbourState::Resolved);
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_EQ(neighbours.StateOf(7, t0 + 1002ms), NeighbourState::Asking);
    EXPECT_EQ(neighbours.StateOf(7, t0 + 1003ms), NeighbourState::Asking);
    EXPECT_EQ(asked.size(), 5u);

    system = NeighbourState::Resolved;
    EXPECT_EQ(neighbours.StateOf(8, t0 + 2s), NeighbourState::Resolved);
    neighbours.Forget();
    system = NeighbourState::Unasked;
    EXPECT_EQ(neighbours.StateOf(8, t0 + 2001ms), NeighbourState::Unasked)
        << "forgotten: asked afresh";
}

TEST(NeighbourStates, AFloodOfHostsKeepsTheMemoryBounded) {
    NeighbourStates neighbours([](std::uint32_t) { return NeighbourState::Resolved; });
    const Clock::time_point t0{};
    for (std::uint32_t host = 0; host < 3 * NeighbourStates::kMaxRemembered; ++host) {
        EXPECT_EQ(neighbours.StateOf(host, t0 + std::chrono::microseconds(host)),
                  NeighbourState::Resolved);
    }
    EXPECT_LE(neighbours.Remembered(), NeighbourStates::kMaxRemembered);
}

}  // namespace
}  // namespace t55::net
