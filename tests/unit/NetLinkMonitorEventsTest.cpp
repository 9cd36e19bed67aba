// The kernel's link and address news as the link monitor reads it (crafted message buffers,
// whole, cut short and garbled), and what the endpoint does about its adapter for each shape of
// the interface list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "net/LinkMonitorEvents.h"

#if defined(__linux__)
#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#endif

namespace t55::net {

// Failure messages name the event rather than its bytes.
inline void PrintTo(const LinkEvent& e, std::ostream* out) {
    *out << "{change " << static_cast<int>(e.change) << ", index " << e.index << ", \"" << e.name
         << "\", up " << e.up << ", address " << e.address << "}";
}

namespace {

using Bytes = std::vector<std::uint8_t>;

// The result is in host byte order with the first octet on top, so Ip(10, 55, 1, 1) is 0x0A370101.
// Each octet is widened to 32 unsigned bits before its shift; left as a promoted int, an octet of
// 128 or more shifted by 24 would reach the sign bit.
constexpr std::uint32_t Ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return (std::uint32_t{a} << 24) | (std::uint32_t{b} << 16) | (std::uint32_t{c} << 8) | d;
}

#if defined(__linux__)

// One rtnetlink message as the kernel lays it out: header, family record, attributes, each
// padded to four bytes.
class Message {
public:
    // The family record goes first into the body, so attributes added afterwards follow it. The
    // netlink header waits for Build(), since its length field covers the finished body.
    Message(std::uint16_t type, const void* record, std::size_t recordSize) : type_(type) {
        Append(record, recordSize);
    }
    // rta_len counts the four-byte attribute header and the payload but not the padding, which
    // Append() adds. The text "t55x1" with its NUL is 6 bytes, so rta_len is 10 while the
    // attribute takes up 12 bytes. The field has 16 bits, so payloads must stay small enough to
    // fit it. Returning the message lets calls be chained.
    Message& Attribute(std::uint16_t type, const void* payload, std::size_t size) {
        rtattr header{};
        header.rta_type = type;
        header.rta_len = static_cast<std::uint16_t>(RTA_LENGTH(size));
        Append(&header, sizeof header);
        Append(payload, size);
        return *this;
    }
    // The extra byte is the terminating NUL that c_str() guarantees; the kernel sends names with
    // it too.
    Message& Text(std::uint16_t type, const std::string& text) {
        return Attribute(type, text.c_str(), text.size() + 1);
    }
    // Takes a host-order value and stores it in network order, as IPv4 address attributes are
    // carried. It also serves as a handy way to add any four-byte attribute whose value the test
    // does not look at, such as IFLA_MTU.
    Message& Address(std::uint16_t type, std::uint32_t address) {
        const std::uint32_t network = htonl(address);
        return Attribute(type, &network, sizeof network);
    }
    // The length is the 16-byte header plus the body. As the body is already a multiple of four,
    // built messages can be laid end to end without further padding. Header fields other than
    // length and type stay zero.
    Bytes Build() const {
        nlmsghdr header{};
        header.nlmsg_len = static_cast<std::uint32_t>(NLMSG_LENGTH(body_.size()));
        header.nlmsg_type = type_;
        Bytes bytes(sizeof header);
        std::memcpy(bytes.data(), &header, sizeof header);
        bytes.insert(bytes.end(), body_.begin(), body_.end());
        return bytes;
    }

private:
    void Append(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        body_.insert(body_.end(), p, p + size);
        // Rounds the body up to the next multiple of four with zero bytes, for example 6 to 8, and
        // leaves a multiple of four alone. Each append therefore starts aligned, which the layout
        // of attributes requires.
        body_.resize((body_.size() + 3) / 4 * 4, 0);
    }
    std::uint16_t type_;
    Bytes body_;
};

Message Link(std::uint16_t type, int index, unsigned flags) {
    ifinfomsg info{};
    info.ifi_family = AF_UNSPEC;
    info.ifi_index = index;
    info.ifi_flags = flags;
    return Message(type, &info, sizeof info);
}

// Only the family decides here whether the message counts as IPv4 news; the prefix length is
// fixed, as no expected event holds one.
Message Addr(std::uint16_t type, unsigned index, std::uint8_t family = AF_INET) {
    ifaddrmsg info{};
    info.ifa_family = family;
    info.ifa_prefixlen = 24;
    info.ifa_index = index;
    return Message(type, &info, sizeof info);
}

// Adds no padding of its own, so the alignment of each part depends on the sizes before it.
// Messages from Build() keep it; a single leading byte breaks it on purpose.
Bytes Join(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Always a buffer of exactly the bytes given, so the sanitizers see a read past its end.
std::vector<LinkEvent> Parse(const Bytes& bytes) {
    // The copy is gone when the function returns, so the events must own their names rather than
    // point into the buffer.
    const Bytes exact(bytes);
    return ParseLinkMessages(exact);
}

// An empty list of events means that the bytes must be passed over in silence.
struct MessageCase {
    const char* what;
    Bytes bytes;
    std::vector<LinkEvent> events;
};

TEST(LinkMessages, EachKindOfNewsGivesItsEventAndTheRestIsPassedOver) {
    const std::uint32_t a = Ip(10, 55, 1, 1);
    const std::uint32_t peer = Ip(10, 55, 1, 7);
    // The bytes after the first two are zero. Besides being an IPv6 address, the array is filler
    // for the records of messages whose type alone must get them skipped.
    const std::uint8_t v6[16] = {0xfe, 0x80};
    // Expected events list change, index, name, up and address. Link events have address 0, and
    // address events have up false, since neither kind of message supplies the other's field.
    const std::vector<MessageCase> cases = {
        {"a link, up",
         Link(RTM_NEWLINK, 7, IFF_UP | IFF_BROADCAST).Text(IFLA_IFNAME, "t55x1").Build(),
         {{LinkChange::LinkAdded, 7, "t55x1", true, 0}}},
        {"a link, down, its name after another attribute",
         Link(RTM_NEWLINK, 7, 0).Address(IFLA_MTU, 1500).Text(IFLA_IFNAME, "t55x1").Build(),
         {{LinkChange::LinkAdded, 7, "t55x1", false, 0}}},
        {"a link removed",
         Link(RTM_DELLINK, 7, 0).Text(IFLA_IFNAME, "t55x1").Build(),
         {{LinkChange::LinkRemoved, 7, "t55x1", false, 0}}},
        {"an address with its label",
         Addr(RTM_NEWADDR, 7)
             .Address(IFA_ADDRESS, a)
             .Address(IFA_LOCAL, a)
             .Text(IFA_LABEL, "t55x1:1")
             .Build(),
         {{LinkChange::AddressAdded, 7, "t55x1:1", false, a}}},
        {"point to point: the local address, not the peer's, whichever comes first",
         Addr(RTM_NEWADDR, 7).Address(IFA_ADDRESS, peer).Address(IFA_LOCAL, a).Build(),
         {{LinkChange::AddressAdded, 7, "", false, a}}},
        {"only IFA_ADDRESS",
         Addr(RTM_DELADDR, 7).Address(IFA_ADDRESS, a).Build(),
         {{LinkChange::AddressRemoved, 7, "", false, a}}},
        {"an IPv6 address",
         Addr(RTM_NEWADDR, 7, AF_INET6).Attribute(IFA_ADDRESS, v6, sizeof v6).Build(),
         {}},
        {"an IPv4 address attribute of the wrong size",
         Addr(RTM_NEWADDR, 7).Attribute(IFA_LOCAL, v6, sizeof v6).Build(),
         {}},
        {"an address message without any address", Addr(RTM_NEWADDR, 7).Build(), {}},
        {"a route", Message(RTM_NEWROUTE, v6, 12).Build(), {}},
        {"the end of a dump", Message(NLMSG_DONE, v6, 4).Build(), {}},
        {"nothing", {}, {}},
    };
    for (const MessageCase& c : cases) {
        EXPECT_EQ(Parse(c.bytes), c.events) << c.what;
    }
}

TEST(LinkMessages, ABatchIsReadInOrderAndACutOneOnlyAsFarAsItsWholeMessages) {
    const std::uint32_t a = Ip(10, 55, 1, 1);
    const std::vector<Bytes> messages = {
        Link(RTM_DELLINK, 7, 0).Text(IFLA_IFNAME, "t55x1").Build(),
        Link(RTM_NEWLINK, 9, 0).Text(IFLA_IFNAME, "t55x1").Build(),
        Addr(RTM_NEWADDR, 9).Address(IFA_LOCAL, a).Text(IFA_LABEL, "t55x1").Build(),
        Link(RTM_NEWLINK, 9, IFF_UP).Text(IFLA_IFNAME, "t55x1").Build(),
    };
    // One event for each message, in the same order, so the first n messages must give exactly the
    // first n events. The cuts below rely on this.
    const std::vector<LinkEvent> all = {
        {LinkChange::LinkRemoved, 7, "t55x1", false, 0},
        {LinkChange::LinkAdded, 9, "t55x1", false, 0},
        {LinkChange::AddressAdded, 9, "t55x1", false, a},
        {LinkChange::LinkAdded, 9, "t55x1", true, 0},
    };
    const Bytes batch = Join(messages);
    ASSERT_EQ(Parse(batch), all);

    // A message is read only once its header says it is whole within the bytes.
    std::size_t whole = 0;
    std::size_t end = 0;
    // Every cut is tried, from no bytes to the full batch. Here each message is 44 bytes, so a cut
    // at 87 must give one event and a cut at 88 two. `whole` and `end` only move forward, as the
    // length only grows.
    for (std::size_t length = 0; length <= batch.size(); ++length) {
        while (whole < messages.size() && end + messages[whole].size() <= length) {
            end += messages[whole].size();
            ++whole;
        }
        const Bytes cut(batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(Parse(cut), std::vector<LinkEvent>(
                                  all.begin(), all.begin() + static_cast<std::ptrdiff_t>(whole)))
            << length << " of " << batch.size() << " bytes";
    }
}

// The header of a message in `bytes` at `offset`, rewritten.
void SetLength(Bytes& bytes, std::size_t offset, std::uint32_t length) {
    // The length is the first field of a netlink header, 32 bits in host order, so this changes
    // nothing else. Copying the bytes avoids any demand on the alignment of the offset.
    std::memcpy(bytes.data() + offset, &length, sizeof length);
}

TEST(LinkMessages, LengthsThatLieEndTheReadingWithoutReadingPastTheBytes) {
    const Bytes link = Link(RTM_NEWLINK, 7, IFF_UP).Text(IFLA_IFNAME, "t55x1").Build();
    const Bytes next = Link(RTM_NEWLINK, 8, IFF_UP).Text(IFLA_IFNAME, "t55x2").Build();
    // What remains when the link record is sound but its name attribute cannot be used: the index
    // and the up flag come from the record, and the name stays empty.
    const LinkEvent nameless{LinkChange::LinkAdded, 7, "", true, 0};
    // Offset 32, just past the 16-byte header and the 16-byte link record, where the first
    // attribute begins with its rta_len.
    const std::size_t nameAt = NLMSG_LENGTH(sizeof(ifinfomsg));

    Bytes tooLong = Join({link, next});
    // The two messages take 88 bytes and the first now claims 92. The second is whole, but its
    // start can only be found through the first one's length, so it must yield nothing either.
    SetLength(tooLong, 0, static_cast<std::uint32_t>(tooLong.size() + 4));
    EXPECT_TRUE(Parse(tooLong).empty()) << "a message longer than the batch";

    Bytes belowHeader = Join({link, next});
    SetLength(belowHeader, 0, 8);
    EXPECT_TRUE(Parse(belowHeader).empty()) << "a length shorter than the header itself";

    Bytes noRecord = link;
    // The message now claims 20 bytes where a link record needs 32. Were reading to go on at byte
    // 20, it would find the interface index 7 as a length, which is below a header's size, so no
    // event can come from the rest.
    SetLength(noRecord, 0, NLMSG_LENGTH(4));
    EXPECT_TRUE(Parse(noRecord).empty()) << "a link message too short for its record";

    // An attribute claiming more than its message holds is not read; the message is.
    Bytes longName = link;
    const std::uint16_t claimed = 200;
    std::memcpy(longName.data() + nameAt, &claimed, sizeof claimed);
    EXPECT_EQ(Parse(longName), std::vector<LinkEvent>{nameless});

    // Nor one shorter than its own header: a zero length would never move on.
    for (const std::uint16_t length : {std::uint16_t{0}, std::uint16_t{2}}) {
        Bytes stuck = link;
        std::memcpy(stuck.data() + nameAt, &length, sizeof length);
        EXPECT_EQ(Parse(stuck), std::vector<LinkEvent>{nameless}) << "rta_len " << length;
    }

    // A name without its NUL ends with its attribute.
    Bytes unterminated =
        Link(RTM_NEWLINK, 7, IFF_UP).Attribute(IFLA_IFNAME, "t55x1t55x", 8).Build();
    // Only 8 of the 9 characters are in the payload. Eight needs no padding, so no zero byte
    // follows and the message ends right there; a search for a NUL would leave the buffer.
    EXPECT_EQ(Parse(unterminated),
              (std::vector<LinkEvent>{{LinkChange::LinkAdded, 7, "t55x1t55", true, 0}}));

    // A batch that starts at an odd address is read all the same.
    const Bytes padded = Join({Bytes{0}, link});
    // Calls the parser directly, because Parse() would copy the bytes into a fresh buffer and lose
    // the odd address.
    EXPECT_EQ(ParseLinkMessages(std::span(padded).subspan(1)).size(), 1u);
}

TEST(LinkMessages, GarbageNeverYieldsMoreEventsThanItHasRoomForMessages) {
    // The fixed seed makes each run draw the same sequence, so the round number in a failure
    // message is enough to reproduce it.
    std::mt19937 random(55);
    const Bytes valid = Join({
        Link(RTM_NEWLINK, 9, IFF_UP).Text(IFLA_IFNAME, "t55x1").Build(),
        Addr(RTM_NEWADDR, 9).Address(IFA_LOCAL, Ip(10, 55, 1, 1)).Text(IFA_LABEL, "t55x1").Build(),
    });
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes;
        // Even rounds use random bytes, which rarely get past the header checks; odd rounds damage
        // a valid batch, which reaches deeper into the attributes.
        if (round % 2 == 0) {
            bytes.resize(random() % 200);
            for (std::uint8_t& b : bytes) {
                b = static_cast<std::uint8_t>(random());
            }
            // Headers that pass the first look now and then: a type the parser reads.
            if (bytes.size() >= sizeof(nlmsghdr) && random() % 2 == 0) {
                // The type sits at byte 4, behind the length. Eight consecutive values from
                // RTM_NEWLINK take in the new and delete types of both links and addresses, along
                // with types that must be ignored.
                const std::uint16_t type = RTM_NEWLINK + static_cast<std::uint16_t>(random() % 8);
                std::memcpy(bytes.data() + 4, &type, sizeof type);
            }
        } else {
            bytes = valid;
            for (int flips = 1 + static_cast<int>(random() % 4); flips > 0; --flips) {
                bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
            }
            // The added one lets the cut keep the full length as well as drop everything.
            bytes.resize(random() % (bytes.size() + 1));
        }
        const auto events = Parse(bytes);
        // An event needs at least a header and the smaller of the two records, 24 bytes, so 100
        // bytes can give no more than four. Multiplying instead of dividing keeps the bound exact
        // and also holds for empty input.
        ASSERT_LE(events.size() * NLMSG_LENGTH(sizeof(ifaddrmsg)), bytes.size())
            << "round " << round;
        for (const LinkEvent& e : events) {
            ASSERT_LE(e.name.size(), bytes.size()) << "round " << round;
        }
    }
}

TEST(LinkSnapshot, LoopbackIsListedWithItsIndexAndAddress) {
    // This test reads the machine it runs on, which must have a loopback interface named lo with
    // 127.0.0.1. Zero is if_nametoindex()'s answer for failure, so the test stops there.
    const unsigned lo = if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    EXPECT_EQ(InterfaceIndex("lo"), lo);
    EXPECT_EQ(InterfaceIndex("lo:1"), lo) << "a label counts as its link";
    EXPECT_EQ(InterfaceIndex("t55-no-such-link"), 0u);
    EXPECT_EQ(InterfaceIndex(""), 0u);

    const auto links = ReadLinkSnapshot();
    // Looked up by index rather than by name, so that the name in the snapshot is checked on its
    // own.
    const auto found = std::find_if(links.begin(), links.end(),
                                    [&](const LinkInterface& l) { return l.index == lo; });
    ASSERT_NE(found, links.end());
    EXPECT_EQ(found->name, "lo");
    EXPECT_NE(std::find(found->addresses.begin(), found->addresses.end(), Ip(127, 0, 0, 1)),
              found->addresses.end());
    EXPECT_TRUE(std::is_sorted(
        links.begin(), links.end(),
        [](const LinkInterface& x, const LinkInterface& y) { return x.index < y.index; }));
}

#endif

// `now` is the interface list handed in; the other three are the step expected back, with index 0
// and an empty name when the adapter is gone.
struct FollowCase {
    const char* what;
    std::vector<LinkInterface> now;
    AdapterFollow action;
    unsigned index;
    const char* name;
};

// Works on plain values with no kernel behind it, so it stands outside the Linux-only part.
TEST(FollowAdapter, OnlyAnInterfaceThatIsNoMoreOrNoLongerCarriesTheAddressCallsForAMove) {
    const std::uint32_t a = Ip(10, 55, 1, 1);
    const std::uint32_t other = Ip(10, 55, 2, 1);
    const LinkInterface lo{1, "lo", {Ip(127, 0, 0, 1)}};
    const AdapterBinding bound{a, 5, "t55x1"};
    // Taken together, the cases set an order. The bound index with the address wins, then another
    // interface with the address, preferring the bound name, then the bound index without it. A
    // matching name alone is not enough: index 9 called t55x1 without the address still means
    // Gone.
    const std::vector<FollowCase> cases = {
        {"unchanged (down and up again looks the same)",
         {lo, {5, "t55x1", {a}}},
         AdapterFollow::Keep,
         5,
         "t55x1"},
        {"the address taken away, the interface still there",
         {lo, {5, "t55x1", {}}},
         AdapterFollow::Keep,
         5,
         "t55x1"},
        {"another address beside it",
         {lo, {5, "t55x1", {a, other}}},
         AdapterFollow::Keep,
         5,
         "t55x1"},
        {"renamed", {lo, {5, "lan0", {a}}}, AdapterFollow::Renamed, 5, "lan0"},
        {"renamed, without its address for now",
         {lo, {5, "lan0", {}}},
         AdapterFollow::Renamed,
         5,
         "lan0"},
        {"deleted", {lo}, AdapterFollow::Gone, 0, ""},
        {"no interfaces at all", {}, AdapterFollow::Gone, 0, ""},
        {"re-created under the same name, no address yet",
         {lo, {9, "t55x1", {}}},
         AdapterFollow::Gone,
         0,
         ""},
        {"re-created under the same name with the address",
         {lo, {9, "t55x1", {a}}},
         AdapterFollow::Rebind,
         9,
         "t55x1"},
        {"the address moved to a bridge over it",
         {lo, {5, "t55x1", {}}, {7, "br0", {a}}},
         AdapterFollow::Rebind,
         7,
         "br0"},
        {"carried twice: the interface tied to wins",
         {lo, {3, "tun0", {a}}, {5, "t55x1", {a}}},
         AdapterFollow::Keep,
         5,
         "t55x1"},
        {"carried twice, neither tied to: the same name wins",
         {lo, {3, "tun0", {a}}, {9, "t55x1", {a}}},
         AdapterFollow::Rebind,
         9,
         "t55x1"},
    };
    for (const FollowCase& c : cases) {
        const AdapterStep step = FollowAdapter(bound, c.now);
        EXPECT_EQ(step.action, c.action) << c.what;
        EXPECT_EQ(step.index, c.index) << c.what;
        EXPECT_EQ(step.name, c.name) << c.what;
    }
}

TEST(FollowAdapter, ASocketThatCouldNotBeTiedFollowsWhateverCarriesTheAddress) {
    const std::uint32_t a = Ip(10, 55, 1, 1);
    // Index 0 stands for a socket tied to no interface; the kernel numbers interfaces from 1, so
    // it can match none of them.
    const AdapterBinding unknown{a, 0, "t55x1"};
    const AdapterStep found = FollowAdapter(unknown, {{4, "t55x1", {a}}});
    EXPECT_EQ(found.action, AdapterFollow::Rebind);
    EXPECT_EQ(found.index, 4u);
    // The name matches but the address is missing, and with no index to hold on to there is
    // nothing to keep.
    EXPECT_EQ(FollowAdapter(unknown, {{4, "t55x1", {}}}).action, AdapterFollow::Gone);
}

}  // namespace
}  // namespace t55::net
