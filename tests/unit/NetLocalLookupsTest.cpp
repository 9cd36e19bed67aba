// The dialogs' local look-ups: choosing the host's own address from the resolver's answer,
// splitting dotted texts into octet boxes, the adapter MAC and gateway rules, the neighbour-table
// reader, and live look-ups on this host that send nothing beyond loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/AdapterList.h"
#include "net/LocalLookups.h"

namespace t55::net {
namespace {

using namespace std::string_literals;
using core::Ipv4Address;
using Bytes = std::vector<std::uint8_t>;

ResolvedAddress V4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return {AddressFamily::Ipv4, {a, b, c, d}};
}
const ResolvedAddress kV6{AddressFamily::Ipv6, {}};

AdapterInfo Adapter(std::string ip, std::string gateway = {}) {
    AdapterInfo info;
    info.IpAddress = std::move(ip);
    info.GatewayAddress = std::move(gateway);
    return info;
}

RawAdapter Raw(std::vector<std::string> ips, Bytes hardware) {
    RawAdapter raw;
    for (const std::string& ip : ips) {
        raw.IpAddressList.Append(ip, "255.255.255.0");
    }
    raw.HardwareAddressLength = hardware.size();
    raw.HardwareAddress = std::move(hardware);
    return raw;
}

TEST(ChooseLocalIp, FirstIpv4OutsideLoopbackElseFirstAdapterAddress) {
    struct Case {
        const char* name;
        ResolverAnswer answer;
        std::vector<AdapterInfo> adapters;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"Debian's 127.0.1.1 first",
         {"pc", {V4(127, 0, 1, 1), V4(192, 168, 1, 20)}, ""},
         {Adapter("10.9.9.9")},
         "192.168.1.20"},
        {"IPv6 first", {"pc", {kV6, kV6, V4(10, 0, 0, 5)}, ""}, {Adapter("10.9.9.9")}, "10.0.0.5"},
        {"resolver order beats adapter order",
         {"pc", {V4(172, 16, 0, 2), V4(10, 1, 1, 1)}, ""},
         {Adapter("10.1.1.1")},
         "172.16.0.2"},
        {"other families and 0/8 are skipped",
         {"pc", {{AddressFamily::Other, {}}, V4(0, 0, 0, 0), V4(8, 8, 4, 4)}, ""},
         {},
         "8.8.4.4"},
        {"only loopback: adapters without a usable address are skipped",
         {"pc", {V4(127, 0, 1, 1), kV6}, ""},
         {Adapter("0.0.0.0"), Adapter(""), Adapter("127.0.0.1"), Adapter("garbage"),
          Adapter("192.168.1.7"), Adapter("192.168.2.7")},
         "192.168.1.7"},
        {"resolver failed: the adapter still answers",
         {"pc", {}, "主机名“pc”无法解析（Name or service not known）"},
         {Adapter("192.0.2.2")},
         "192.0.2.2"},
    };
    for (const Case& c : cases) {
        const auto result = ChooseLocalIp(c.answer, c.adapters);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.name;
        EXPECT_EQ(std::get<std::string>(result), c.expected) << c.name;
    }
}

TEST(ChooseLocalIp, NothingUsableGivesTheErrorText) {
    const ResolverAnswer failed{"pc", {}, "主机名“pc”无法解析（Name or service not known）"};
    EXPECT_EQ(ChooseLocalIp(failed, {}),
              (std::variant<std::string, LookupError>(LookupError{
                  "无法取得本地电脑的IP地址：主机名“pc”无法解析（Name or service not known），"
                  "也没有网卡带有IPv4地址。"})));

    const ResolverAnswer loopbackOnly{"debian", {kV6, V4(127, 0, 1, 1)}, ""};
    const std::vector<AdapterInfo> noAddress{Adapter("0.0.0.0")};
    EXPECT_EQ(ChooseLocalIp(loopbackOnly, noAddress),
              (std::variant<std::string, LookupError>(
                  LookupError{"无法取得本地电脑的IP地址：主机名“debian”没有解析到回环以外的IPv4"
                              "地址，也没有网卡带有IPv4地址。"})));
}

// Text before each of the first three points fills boxes one to three in turn, and whatever
// remains goes to the last box. For "1.2" the "1" goes to box one, the remainder "2" to box four,
// and the middle boxes stay empty. Nothing is checked for being a number: "localhost" has no point
// and lands whole in box four.
TEST(FillIpOctets, SplitsAtTheFirstThreePoints) {
    struct Case {
        std::string_view text;
        std::array<std::string, 4> boxes;
    };
    const std::vector<Case> cases{
        {"192.168.1.5", {"192", "168", "1", "5"}},
        {"1.2", {"1", "", "", "2"}},
        {"1.2.3", {"1", "2", "", "3"}},
        {"", {"", "", "", ""}},
        {"localhost", {"", "", "", "localhost"}},
        {"a.b.c.d.e", {"a", "b", "c", "d.e"}},
        {"...", {"", "", "", ""}},
        {"1...", {"1", "", "", ""}},
        {"10.0.0.", {"10", "0", "0", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FillIpOctets(c.text), c.boxes) << c.text;
    }
}

TEST(SystemAddressTexts, LeadingZerosKeepTheirDecimalValue) {
    // Adapter texts and the neighbour table are read with LeadingZeros::Decimal.
    const ResolverAnswer loopbackOnly{"pc", {V4(127, 0, 1, 1)}, ""};
    EXPECT_EQ(ChooseLocalIp(loopbackOnly, std::vector{Adapter("192.168.010.001")}),
              (std::variant<std::string, LookupError>("192.168.10.1")));
    EXPECT_TRUE(std::holds_alternative<LookupError>(
        ChooseLocalIp(loopbackOnly, std::vector{Adapter("0192.168.1.1"), Adapter("1.2.3.4 ")})));

    const std::vector<NeighbourEntry> padded = ParseNeighbourTable(
        "010.000.000.004  0x1  0x2  02:ab:cd:ef:01:23  *  eth0\n"
        "0010.0.0.5       0x1  0x2  02:ab:cd:ef:01:24  *  eth0\n");
    ASSERT_EQ(padded.size(), 1u);
    EXPECT_EQ(padded[0].Address, (Ipv4Address{10, 0, 0, 4}));
}

TEST(FirstAdapterMac, FirstSixByteAddressThatIsNotZero) {
    std::vector<RawAdapter> adapters;
    adapters.push_back(Raw({"0.0.0.0"}, {}));                        // tunnel: no hardware address
    adapters.push_back(Raw({"0.0.0.0"}, Bytes(6, 0)));               // all zeros
    adapters.push_back(Raw({"0.0.0.0"}, {0x0A, 0x00, 0x00, 0x01}));  // ipip: four bytes
    adapters.push_back(Raw({"192.168.1.5"}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    adapters.push_back(Raw({"10.0.0.1"}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(FirstAdapterMac(adapters), (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));

    // The system counts fewer bytes than the field holds: those are what counts.
    RawAdapter shortened = Raw({}, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77});
    shortened.HardwareAddressLength = 6;
    EXPECT_EQ(FirstAdapterMac(std::span(&shortened, 1)),
              (MacAddress{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
    shortened.HardwareAddressLength = 8;
    EXPECT_EQ(FirstAdapterMac(std::span(&shortened, 1)), std::nullopt);

    // A link without an address (a down ifb device numbered before the card) comes after the
    // adapters that carry one, and is taken only when no such adapter has a hardware address.
    std::vector<RawAdapter> unconfiguredFirst;
    unconfiguredFirst.push_back(Raw({"0.0.0.0"}, {0x92, 0x5C, 0x3A, 0x8D, 0xEE, 0xAD}));
    unconfiguredFirst.push_back(Raw({"127.0.0.2"}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x02}));
    unconfiguredFirst.push_back(
        Raw({"0.0.0.0", "192.0.2.2"}, {0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(FirstAdapterMac(unconfiguredFirst), (MacAddress{0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(FirstAdapterMac(std::span(unconfiguredFirst).first(2)),
              (MacAddress{0x92, 0x5C, 0x3A, 0x8D, 0xEE, 0xAD}));

    EXPECT_EQ(FirstAdapterMac({}), std::nullopt);
    EXPECT_EQ(FirstAdapterMac(std::span(adapters).first(3)), std::nullopt);
}

TEST(OwnAdapterMac, AnyAddressOfAnAdapterGivesItsHardwareAddress) {
    std::vector<RawAdapter> adapters;
    adapters.push_back(Raw({"192.168.1.5"}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    adapters.push_back(Raw({"10.0.0.1", "10.0.0.2"}, {0x02, 0x00, 0x00, 0x00, 0x00, 0x01}));
    adapters.push_back(Raw({"172.16.0.1"}, {}));
    EXPECT_EQ(OwnAdapterMac(adapters, {10, 0, 0, 2}),
              (MacAddress{0x02, 0x00, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(OwnAdapterMac(adapters, {192, 168, 1, 5}),
              (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(OwnAdapterMac(adapters, {172, 16, 0, 1}), std::nullopt);
    EXPECT_EQ(OwnAdapterMac(adapters, {192, 168, 1, 6}), std::nullopt);
}

TEST(IsUnresolvableAddress, LoopbackThisNetworkMulticastAndBroadcast) {
    const std::vector<std::pair<Ipv4Address, bool>> cases{
        {{127, 0, 0, 1}, true},        {{127, 0, 1, 1}, true},    {{0, 0, 0, 0}, true},
        {{0, 1, 2, 3}, true},          {{224, 0, 0, 1}, true},    {{239, 255, 255, 250}, true},
        {{255, 255, 255, 255}, true},  {{192, 168, 1, 1}, false}, {{10, 0, 0, 1}, false},
        {{223, 255, 255, 254}, false}, {{1, 0, 0, 0}, false},
    };
    for (const auto& [address, unresolvable] : cases) {
        EXPECT_EQ(IsUnresolvableAddress(address), unresolvable) << address;
    }
}

TEST(GatewayTexts, OnePerAdapterInOrderOfAnyNumber) {
    EXPECT_EQ(GatewayTexts({}), std::vector<std::string>{});

    const std::vector<AdapterInfo> two{Adapter("192.168.1.5", "192.168.1.1"), Adapter("10.0.0.7")};
    EXPECT_EQ(GatewayTexts(two), (std::vector<std::string>{"192.168.1.1", "0.0.0.0"}));

    // Far more adapters than a 5120-byte record buffer could hold: every one is listed.
    std::vector<AdapterInfo> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(Adapter("10.0." + std::to_string(i) + ".2",
                               i % 3 == 0 ? "10.0." + std::to_string(i) + ".1" : ""));
    }
    const std::vector<std::string> texts = GatewayTexts(many);
    ASSERT_EQ(texts.size(), many.size());
    EXPECT_EQ(texts[0], "10.0.0.1");
    EXPECT_EQ(texts[1], "0.0.0.0");
    EXPECT_EQ(texts[198], "10.0.198.1");
    EXPECT_EQ(texts[199], "0.0.0.0");
}

TEST(GatewayMessage, NumberAndTextJoinedWithoutSeparators) {
    EXPECT_EQ(GatewayMessage(1, "192.168.1.1"), "电脑查找到的第1个网关IP：192.168.1.1");
    EXPECT_EQ(GatewayMessage(12, "0.0.0.0"), "电脑查找到的第12个网关IP：0.0.0.0");
    EXPECT_EQ(GatewayMessage(2, ""), "电脑查找到的第2个网关IP：");
}

// The layout is that of the Linux ARP table, mixed with rows that must be dropped: a twelve-byte
// and a five-byte hardware address, an octet of 300, flags that are not a number, a short line and
// an empty one. The last row must be read even without a newline. FindCompleteNeighbour is tested
// on the same text.
constexpr std::string_view kNeighbourTable =
    "IP address       HW type     Flags       HW address            Mask     Device\n"
    "192.168.1.1      0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n"
    "192.168.1.9      0x1         0x0         00:00:00:00:00:00     *        eth0\n"
    "10.0.0.4         0x1         0x0         00:00:00:00:00:00     *        eth1\n"
    "10.0.0.4         0x1         0x6         02:AB:CD:EF:01:23     *        eth2\n"
    "10.0.0.8         0x20        0x2         80:00:00:48:fe:80:00:00:00:00:00:00 * ib0\n"
    "10.0.0.9         0x1         0x2         00:1a:2b:3c:4d             *        eth0\n"
    "300.0.0.1        0x1         0x2         00:1a:2b:3c:4d:5e     *        eth0\n"
    "10.0.0.10        0x1         zz          00:1a:2b:3c:4d:5e     *        eth0\n"
    "short line\n"
    "\n"
    "172.16.5.5       0x1         0x2         0a:0b:0c:0d:0e:0f     *        br0";  // no final
                                                                                    // newline

TEST(ParseNeighbourTable, EntriesWithSixByteAddressesInTableOrder) {
    const std::vector<NeighbourEntry> expected{
        {{192, 168, 1, 1}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0x2, "eth0"},
        {{192, 168, 1, 9}, {}, 0x0, "eth0"},
        {{10, 0, 0, 4}, {}, 0x0, "eth1"},
        {{10, 0, 0, 4}, {0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, 0x6, "eth2"},
        {{172, 16, 5, 5}, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, 0x2, "br0"},
    };
    EXPECT_EQ(ParseNeighbourTable(kNeighbourTable), expected);
    EXPECT_TRUE(ParseNeighbourTable("").empty());
    EXPECT_TRUE(ParseNeighbourTable("\0\xff\n\n 0x2 "s).empty());
}

TEST(NeighbourTableText, ReadsBackAsTheEntriesItWasMadeOf) {
    const std::vector<NeighbourEntry> entries{
        {{192, 168, 1, 1}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 0x2, "if12"},
        {{10, 0, 0, 4}, {}, 0x0, "if3"},
        {{255, 255, 255, 255}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0x6, "if7"},
        {{1, 2, 3, 4}, {0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}, 0xABCD1234, "if1"},
    };
    const std::string text = NeighbourTableText(entries);
    EXPECT_EQ(ParseNeighbourTable(text), entries) << text;
    EXPECT_EQ(FindCompleteNeighbour(text, {192, 168, 1, 1}),
              (MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));
    EXPECT_EQ(FindCompleteNeighbour(text, {10, 0, 0, 4}), std::nullopt);
    // Only the heading: an empty table reads as no entries.
    EXPECT_TRUE(ParseNeighbourTable(NeighbourTableText({})).empty());
    EXPECT_EQ(NeighbourTableText({}).find('\n'), NeighbourTableText({}).size() - 1);
}

TEST(FindCompleteNeighbour, OnlyACompleteEntryForThatAddressCounts) {
    struct Case {
        Ipv4Address address;
        std::optional<MacAddress> mac;
    };
    const std::vector<Case> cases{
        {{192, 168, 1, 1}, MacAddress{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        {{192, 168, 1, 9}, std::nullopt},  // still incomplete: nobody answered yet
        {{10, 0, 0, 4}, MacAddress{0x02, 0xAB, 0xCD, 0xEF, 0x01, 0x23}},  // complete on eth2
        {{10, 0, 0, 8}, std::nullopt},                                    // not an Ethernet entry
        {{172, 16, 5, 5}, MacAddress{0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F}},
        {{192, 168, 1, 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindCompleteNeighbour(kNeighbourTable, c.address), c.mac) << c.address;
    }
}

TEST(WaitForNeighbour, ReadsAgainUntilTheEntryIsCompleteOrTheTableFails) {
    const std::string incomplete =
        "IP address HW type Flags HW address Mask Device\n"
        "192.168.1.9 0x1 0x0 00:00:00:00:00:00 * eth0\n";
    const std::string complete =
        "IP address HW type Flags HW address Mask Device\n"
        "192.168.1.9 0x1 0x2 00:11:22:33:44:55 * eth0\n";

    int reads = 0;
    const auto answersOnThirdRead = [&]() -> std::optional<std::string> {
        ++reads;
        return reads < 3 ? incomplete : complete;
    };
    EXPECT_EQ(WaitForNeighbour({192, 168, 1, 9}, std::chrono::minutes(1), answersOnThirdRead),
              (MacAddress{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));
    EXPECT_EQ(reads, 3);

    reads = 0;
    const auto neverComplete = [&]() -> std::optional<std::string> {
        ++reads;
        return incomplete;
    };
    EXPECT_EQ(WaitForNeighbour({192, 168, 1, 9}, std::chrono::milliseconds(0), neverComplete),
              std::nullopt);
    EXPECT_EQ(reads, 1);  // a zero time-out still looks once

    reads = 0;
    const auto unreadable = [&]() -> std::optional<std::string> {
        ++reads;
        return std::nullopt;
    };
    EXPECT_EQ(WaitForNeighbour({192, 168, 1, 9}, std::chrono::minutes(1), unreadable),
              std::nullopt);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(WaitForNeighbour({192, 168, 1, 9}, std::chrono::minutes(1), nullptr), std::nullopt);
}

// An adapter with these address/mask entries, in order.
RawAdapter Subnets(std::vector<std::pair<std::string, std::string>> entries, Bytes hardware) {
    RawAdapter raw = Raw({}, std::move(hardware));
    for (const auto& [address, mask] : entries) {
        raw.IpAddressList.Append(address, mask);
    }
    return raw;
}

const MacAddress kLanMac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};

// A card with two subnets, a point-to-point link, and a link without IPv4 address, which the
// system lists as 0.0.0.0 with mask 0.0.0.0.
std::vector<RawAdapter> SegmentAdapters() {
    std::vector<RawAdapter> adapters;
    adapters.push_back(Subnets({{"0.0.0.0", "0.0.0.0"}}, {0x02, 0, 0, 0, 0, 9}));
    adapters.push_back(Subnets({{"192.168.1.5", "255.255.255.0"}, {"10.20.0.1", "255.255.0.0"}},
                               Bytes(kLanMac.begin(), kLanMac.end())));
    adapters.push_back(Subnets({{"172.16.0.1", "255.255.255.255"}}, {}));
    return adapters;
}

TEST(IsOnAttachedSubnet, AnyAddressAndMaskOfAnAdapterThatHasAnAddress) {
    const std::vector<RawAdapter> adapters = SegmentAdapters();
    const std::vector<std::pair<Ipv4Address, bool>> cases{
        {{192, 168, 1, 77}, true}, {{192, 168, 1, 5}, true}, {{192, 168, 1, 255}, true},
        {{192, 168, 2, 1}, false}, {{10, 20, 200, 3}, true}, {{10, 21, 0, 1}, false},
        {{172, 16, 0, 1}, true},   {{172, 16, 0, 2}, false}, {{8, 8, 8, 8}, false},
        {{203, 0, 113, 9}, false},
    };
    for (const auto& [address, attached] : cases) {
        EXPECT_EQ(IsOnAttachedSubnet(adapters, address), attached) << address;
    }
    EXPECT_FALSE(IsOnAttachedSubnet({}, Ipv4Address{192, 168, 1, 77}));
}

// The system's probe and neighbour table, recorded: which addresses were probed.
struct NeighbourRecorder {
    std::vector<Ipv4Address> probed;
    // Set to false to play a system that refuses to send the probe.
    bool probeSent = true;
    std::string table =
        "IP address HW type Flags HW address Mask Device\n"
        "192.168.1.9 0x1 0x2 00:11:22:33:44:55 * eth0\n"
        "203.0.113.9 0x1 0x2 00:66:77:88:99:aa * eth0\n";

    std::optional<MacAddress> Resolve(const Ipv4Address& address,
                                      std::span<const RawAdapter> adapters) {
        return ResolveNeighbourMac(
            address, std::chrono::milliseconds(0), adapters,
            [this](const Ipv4Address& to) {
                probed.push_back(to);
                return probeSent;
            },
            [this]() -> std::optional<std::string> { return table; });
    }
};

TEST(ResolveNeighbourMac, ProbesOnlyAddressesOnAnAttachedSubnet) {
    const std::vector<RawAdapter> adapters = SegmentAdapters();
    struct Case {
        const char* name;
        Ipv4Address address;
        std::optional<MacAddress> mac;
        std::vector<Ipv4Address> probed;
    };
    const std::vector<Case> cases{
        {"a neighbour on the segment",
         {192, 168, 1, 9},
         MacAddress{0, 0x11, 0x22, 0x33, 0x44, 0x55},
         {{192, 168, 1, 9}}},
        {"the host's own address", {10, 20, 0, 1}, kLanMac, {}},
        // Off the segment the probe would leave through the default gateway, even when the
        // table happens to hold an entry for the address.
        {"off the segment", {203, 0, 113, 9}, std::nullopt, {}},
        {"loopback", {127, 0, 0, 1}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        NeighbourRecorder system;
        EXPECT_EQ(system.Resolve(c.address, adapters), c.mac) << c.name;
        EXPECT_EQ(system.probed, c.probed) << c.name;
    }

    NeighbourRecorder refused;
    refused.probeSent = false;
    EXPECT_EQ(refused.Resolve({192, 168, 1, 9}, adapters), std::nullopt);
    EXPECT_EQ(refused.probed.size(), 1u);
}

// --- live look-ups on this host; nothing is sent beyond loopback ------------------------------

TEST(LocalLookupsLive, LocalIpIsAUsableIpv4AddressOrTheErrorText) {
    const auto result = GetLocalIp();
    // Either outcome is valid, as it depends on the host running the test. For an error just the
    // fixed beginning is compared, because the rest varies with the host name and the resolver.
    if (const auto* error = std::get_if<LookupError>(&result)) {
        EXPECT_TRUE(error->Message.starts_with("无法取得本地电脑的IP地址：")) << error->Message;
        return;
    }
    const auto octets =
        Ipv4Address::Parse(std::get<std::string>(result), core::LeadingZeros::Decimal);
    ASSERT_TRUE(octets.has_value()) << std::get<std::string>(result);
    // These are the two ranges ChooseLocalIp skips, checked here on a real answer.
    EXPECT_NE((*octets)[0], 127);
    EXPECT_NE((*octets)[0], 0);
}

TEST(LocalLookupsLive, MacOfOwnAddressAndLoopbackAndTheGatewayList) {
    EXPECT_EQ(ResolveMac({127, 0, 0, 1}, std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_TRUE(SendNeighbourProbe({127, 0, 0, 1}));
    EXPECT_TRUE(ReadNeighbourTable().has_value());

    const std::vector<AdapterInfo> adapters = GetAdapterList();
    EXPECT_EQ(ListGateways().size(), adapters.size());

    const std::optional<MacAddress> localMac = GetLocalMac();
    if (localMac) {
        const std::string text = MacToText(*localMac);
        EXPECT_TRUE(std::any_of(adapters.begin(), adapters.end(), [&](const AdapterInfo& a) {
            return a.MacAddress == text;
        })) << text;
    }

    // An address of this host answers with its own adapter's address, without waiting.
    const std::vector<RawAdapter> raws = ReadSystemAdapters();
    for (const RawAdapter& raw : raws) {
        const AdapterInfo info = MakeAdapterInfo(raw, 1);
        const auto address = Ipv4Address::Parse(info.IpAddress, core::LeadingZeros::Decimal);
        const auto mac = FirstAdapterMac(std::span(&raw, 1));
        if (!address || IsUnresolvableAddress(*address) || !mac) {
            continue;
        }
        EXPECT_EQ(ResolveMac(*address, std::chrono::milliseconds(0)), mac) << info.IpAddress;
        return;
    }
    GTEST_SKIP() << "no adapter with an IPv4 address and a hardware address";
}

}  // namespace
}  // namespace t55::net
