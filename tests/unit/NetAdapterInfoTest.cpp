// The adapter list: MAC and address-chain texts, the cuts from raw records, the Linux readers of
// rtnetlink messages, /proc/net/route and DHCP lease files, and one live listing of this host.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/AdapterList.h"

#if defined(__linux__)
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>

#include "net/AdapterListLinux.h"
#endif

namespace t55::net {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;

// Checks the path from what the system reports about network adapters to the list the program
// shows. Address chains and raw records are cut down to one TAdapterInfo each and numbered from 1.
// On Linux the records come from several sources: link and address messages give the facts of each
// interface, the route table gives the gateway, and lease files give the DHCP server;
// MakeRawAdapters joins them. These parsers get hand-made input, so their results do not depend on
// the host. Only the last test asks the real system, and it compares the list with getifaddrs.
TEST(MacToText, UppercasePairsJoinedByDashes) {
    struct Case {
        Bytes bytes;
        std::string text;
    };
    const std::vector<Case> cases{
        {{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, "00-1A-2B-3C-4D-5E"},
        {{}, ""},
        {{0x0F}, "0F"},
        {{0xab, 0xcd, 0xef, 0x00, 0x01, 0x02, 0xFE, 0xFF}, "AB-CD-EF-00-01-02-FE-FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MacToText(c.bytes), c.text) << c.text;
    }
}

TEST(IpAddrListToText, OneLinePerEntryInChainOrder) {
    EXPECT_EQ(IpAddrListToText(nullptr), "");

    IpAddrChain one;
    one.Append("192.168.1.5", "255.255.255.0");
    EXPECT_EQ(IpAddrListToText(one.First()), "A: 192.168.1.5 M: 255.255.255.0\r");

    IpAddrChain two;
    two.Append("192.168.1.5", "255.255.255.0");
    two.Append("10.0.0.7", "255.0.0.0");
    EXPECT_EQ(IpAddrListToText(two.First()),
              "A: 192.168.1.5 M: 255.255.255.0\rA: 10.0.0.7 M: 255.0.0.0\r");

    // Moving a chain must not break its links.
    IpAddrChain moved = std::move(two);
    EXPECT_EQ(IpAddrListToText(moved.First()),
              "A: 192.168.1.5 M: 255.255.255.0\rA: 10.0.0.7 M: 255.0.0.0\r");
}

TEST(IpAddrListToText, TextsEndAtTheirFirstNulOrTheirFieldsEnd) {
    IpAddrChain chain;
    chain.Append("10.0.0.1\0junk"s, "255.0.0.0\0x"s);
    chain.Append("\0 10.0.0.2"s, "");
    chain.Append("1234567890123456789", "abcdefghijklmnopqrs");  // longer than a field
    EXPECT_EQ(IpAddrListToText(chain.First()),
              "A: 10.0.0.1 M: 255.0.0.0\rA:  M: \rA: 1234567890123456 M: abcdefghijklmnop\r");

    // Entries filled by another back end: fields without any NUL are read to their end only.
    IpAddrEntry second;
    second.IpAddress.fill('7');
    second.IpMask.fill('9');
    IpAddrEntry first;
    first.IpAddress.fill('x');
    first.IpMask.fill('y');
    first.Next = &second;
    EXPECT_EQ(IpAddrListToText(&first),
              "A: " + std::string(16, 'x') + " M: " + std::string(16, 'y') +
                  "\rA: " + std::string(16, '7') + " M: " + std::string(16, '9') + "\r");
}

RawAdapter RawRecord(std::string description, std::vector<std::pair<std::string, std::string>> ips,
                     std::vector<std::string> gateways = {}, Bytes hardware = {},
                     std::uint32_t dhcp = 0, std::vector<std::string> dhcpServers = {}) {
    RawAdapter raw;
    raw.Description = std::move(description);
    for (const auto& [address, mask] : ips) {
        raw.IpAddressList.Append(address, mask);
    }
    for (const std::string& gateway : gateways) {
        raw.GatewayList.Append(gateway, "255.255.255.255");
    }
    raw.HardwareAddressLength = hardware.size();
    raw.HardwareAddress = std::move(hardware);
    raw.DhcpEnabled = dhcp;
    for (const std::string& server : dhcpServers) {
        raw.DhcpServer.Append(server, "255.255.255.255");
    }
    return raw;
}

TEST(MakeAdapterInfo, TakesTheFirstEntryOfEveryChain) {
    const RawAdapter raw =
        RawRecord("Office LAN", {{"192.168.1.5", "255.255.255.0"}, {"10.1.1.1", "255.255.0.0"}},
                  {"192.168.1.1", "192.168.1.254"}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 1,
                  {"192.168.1.2", "192.168.1.3"});
    AdapterInfo expected;
    expected.Id = 7;
    expected.Description = "Office LAN";
    expected.IpAddress = "192.168.1.5";
    expected.IpMask = "255.255.255.0";
    expected.GatewayAddress = "192.168.1.1";
    expected.MacAddress = "00-1A-2B-3C-4D-5E";
    expected.DhcpEnabled = true;
    expected.DhcpServer = "192.168.1.2";
    EXPECT_EQ(MakeAdapterInfo(raw, 7), expected);
}

TEST(MakeAdapterInfo, EmptyOrMissingEntriesGiveEmptyFields) {
    // No gateway and no DHCP server at all, or entries with empty texts, as systems report them.
    const RawAdapter none = RawRecord("A", {{"0.0.0.0", "0.0.0.0"}});
    const AdapterInfo fromNone = MakeAdapterInfo(none, 1);
    EXPECT_EQ(fromNone.IpAddress, "0.0.0.0");
    EXPECT_EQ(fromNone.IpMask, "0.0.0.0");
    EXPECT_EQ(fromNone.GatewayAddress, "");
    EXPECT_EQ(fromNone.DhcpServer, "");
    EXPECT_EQ(fromNone.MacAddress, "");

    const RawAdapter blank = RawRecord("B", {{"", "255.255.255.0"}}, {""}, {}, 0, {""});
    const AdapterInfo fromBlank = MakeAdapterInfo(blank, 1);
    EXPECT_EQ(fromBlank.IpAddress, "");
    EXPECT_EQ(fromBlank.IpMask, "255.255.255.0");
    EXPECT_EQ(fromBlank.GatewayAddress, "");
    EXPECT_EQ(fromBlank.DhcpServer, "");

    const RawAdapter empty;
    const AdapterInfo fromEmpty = MakeAdapterInfo(empty, 1);
    EXPECT_EQ(fromEmpty.IpAddress, "");
    EXPECT_EQ(fromEmpty.IpMask, "");
}

TEST(MakeAdapterInfo, DescriptionIsCutAt132CharactersAndAtItsFirstNul) {
    const std::string longText(140, 'd');
    EXPECT_EQ(MakeAdapterInfo(RawRecord(longText, {}), 1).Description, std::string(132, 'd'));
    EXPECT_EQ(MakeAdapterInfo(RawRecord(std::string(132, 'e'), {}), 1).Description,
              std::string(132, 'e'));
    EXPECT_EQ(MakeAdapterInfo(RawRecord("Realtek PCIe\0stale bytes"s, {}), 1).Description,
              "Realtek PCIe");
    EXPECT_EQ(MakeAdapterInfo(RawRecord(std::string(135, 'f') + "\0x"s, {}), 1).Description,
              std::string(132, 'f'));
}

TEST(MakeAdapterInfo, HardwareLengthAndDhcpSetting) {
    RawAdapter raw = RawRecord("A", {}, {}, {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30, 0xAA, 0xBB});
    raw.HardwareAddressLength = 6;  // the system counts fewer bytes than the field holds
    EXPECT_EQ(MakeAdapterInfo(raw, 1).MacAddress, "02-00-5E-10-20-30");
    raw.HardwareAddressLength = 0;
    EXPECT_EQ(MakeAdapterInfo(raw, 1).MacAddress, "");
    raw.HardwareAddressLength = 20;  // more than there are bytes: only the bytes there are
    EXPECT_EQ(MakeAdapterInfo(raw, 1).MacAddress, "02-00-5E-10-20-30-AA-BB");

    for (const auto& [setting, enabled] :
         std::vector<std::pair<std::uint32_t, bool>>{{0, false}, {1, true}, {7, true}}) {
        raw.DhcpEnabled = setting;
        EXPECT_EQ(MakeAdapterInfo(raw, 1).DhcpEnabled, enabled) << setting;
    }
}

TEST(MakeAdapterList, IdsCountFromOneOnEveryCallInRecordOrder) {
    std::vector<RawAdapter> raws;
    raws.push_back(RawRecord("first", {{"10.0.0.1", "255.0.0.0"}}));
    raws.push_back(RawRecord("second", {{"10.0.0.2", "255.0.0.0"}}));
    raws.push_back(RawRecord("third", {{"10.0.0.3", "255.0.0.0"}}));
    for (int call = 0; call < 2; ++call) {
        const std::vector<AdapterInfo> list = MakeAdapterList(raws);
        ASSERT_EQ(list.size(), 3U);
        EXPECT_EQ(list[0].Id, 1);
        EXPECT_EQ(list[1].Id, 2);
        EXPECT_EQ(list[2].Id, 3);
        EXPECT_EQ(list[0].IpAddress, "10.0.0.1");
        EXPECT_EQ(list[2].Description, "third");
    }
    EXPECT_TRUE(MakeAdapterList({}).empty());
}

TEST(MaskOfPrefix, LeadingOnesOfTheLength) {
    const std::vector<std::pair<unsigned, std::string>> cases{
        {0, "0.0.0.0"},          {1, "128.0.0.0"},         {8, "255.0.0.0"},
        {23, "255.255.254.0"},   {31, "255.255.255.254"},  {32, "255.255.255.255"},
        {33, "255.255.255.255"}, {255, "255.255.255.255"},
    };
    for (const auto& [length, mask] : cases) {
        EXPECT_EQ(MaskOfPrefix(length), mask) << length;
    }
}

TEST(RawAdaptersOfRecords, SystemOrderNoLoopbackAndTheFactsOfEachAdapter) {
    std::vector<AdapterRecord> records(4);
    records[0].Description = "Intel(R) Ethernet Connection I219-LM";
    records[0].HardwareAddress = {0xA4, 0x5E, 0x60, 0x01, 0x02, 0x03};
    records[0].Ipv4 = {{{192, 168, 1, 20}, 24}, {{10, 9, 8, 7}, 8}};
    records[0].Gateways = {{192, 168, 1, 1}, {192, 168, 1, 254}};
    records[0].DhcpEnabled = true;
    records[0].DhcpServer = core::Ipv4Address{192, 168, 1, 2};
    records[1].Description = "Software Loopback Interface 1";
    records[1].Loopback = true;
    records[1].Ipv4 = {{{127, 0, 0, 1}, 8}};
    records[2].Description = "Bluetooth Device (Personal Area Network)";
    records[2].HardwareAddress = {0x02, 0x00, 0x5E, 0x10, 0x20, 0x30};
    records[2].DhcpEnabled = true;  // no lease yet: no server named
    records[3].Description = "Static office link";
    records[3].Ipv4 = {{{172, 16, 0, 5}, 16}};
    records[3].DhcpServer = core::Ipv4Address{172, 16, 0, 1};  // stale: DHCP is off

    const std::vector<RawAdapter> raws = RawAdaptersOfRecords(records);
    ASSERT_EQ(raws.size(), 3U);
    EXPECT_EQ(IpAddrListToText(raws[0].IpAddressList.First()),
              "A: 192.168.1.20 M: 255.255.255.0\rA: 10.9.8.7 M: 255.0.0.0\r");
    EXPECT_EQ(IpAddrListToText(raws[0].GatewayList.First()),
              "A: 192.168.1.1 M: 255.255.255.255\rA: 192.168.1.254 M: 255.255.255.255\r");
    EXPECT_EQ(IpAddrListToText(raws[1].IpAddressList.First()), "A: 0.0.0.0 M: 0.0.0.0\r");
    EXPECT_EQ(raws[1].GatewayList.First(), nullptr);
    EXPECT_EQ(raws[1].DhcpServer.First(), nullptr);
    EXPECT_EQ(raws[2].DhcpServer.First(), nullptr);

    const std::vector<AdapterInfo> list = MakeAdapterList(raws);
    const std::vector<AdapterInfo> expected{
        {1, "Intel(R) Ethernet Connection I219-LM", "192.168.1.20", "255.255.255.0", "192.168.1.1",
         "A4-5E-60-01-02-03", true, "192.168.1.2"},
        {2, "Bluetooth Device (Personal Area Network)", "0.0.0.0", "0.0.0.0", "",
         "02-00-5E-10-20-30", true, ""},
        {3, "Static office link", "172.16.0.5", "255.255.0.0", "", "", false, ""},
    };
    EXPECT_EQ(list, expected);
    EXPECT_TRUE(RawAdaptersOfRecords({}).empty());
}

#if defined(__linux__)

namespace fs = std::filesystem;
using namespace linuxnet;

TEST(LeaseAddresses, OnlyPlainDottedDecimalWithoutLeadingZerosIsTaken) {
    // Lease files are read with LeadingZeros::Refused, in both formats.
    const auto networkd = [](const std::string& address) {
        return ParseNetworkdLease("ADDRESS=" + address + "\nSERVER_ADDRESS=" + address + "\n");
    };
    const auto dhclient = [](const std::string& address) {
        return ParseDhclientLeases("lease {\n  interface \"eth0\";\n  fixed-address " + address +
                                       ";\n  option dhcp-server-identifier " + address + ";\n}\n",
                                   "eth0");
    };
    for (const std::string good : {"192.168.1.5", "0.0.0.0", "255.255.255.255"}) {
        const auto lease = networkd(good);
        ASSERT_TRUE(lease.has_value()) << good;
        EXPECT_EQ(lease->Address, good);
        EXPECT_EQ(lease->Server, good);
        const std::vector<DhcpLease> leases = dhclient(good);
        ASSERT_EQ(leases.size(), 1u) << good;
        EXPECT_EQ(leases[0].Address, good);
        EXPECT_EQ(leases[0].Server, good);
    }
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.", ".1.2.3", "1..2.3", "01.2.3.4",
          "a.b.c.d", "-1.2.3.4", "1.2.3.1000", "+1.2.3.4", "010.000.000.005"}) {
        EXPECT_FALSE(networkd(bad).has_value()) << bad;
        EXPECT_TRUE(dhclient(bad).empty()) << bad;
    }
    // A blank after the address is the end of the word in a lease file, but not in the text.
    EXPECT_FALSE(ParseNetworkdLease("ADDRESS=\"1.2.3.4 \"\n").has_value());
}

TEST(ParseDefaultGateways, FirstUsableDefaultRoutePerInterfaceInTableOrder) {
    const std::string table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"     // not up
        "eth0\t00000000\tFE0200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"   // the first usable
        "eth0\t00000000\t010200C0\t0003\t0\t0\t50\t00000000\t0\t0\t0\n"    // later, lower metric
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"  // 192.168.1.1
        "eth1\t00000000\t00000000\t0001\t0\t0\t0\t00000000\t0\t0\t0\n"     // on-link, no gateway
        "eth2\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"     // 10.0.0.0/8, no default
        "tun0\t00000000\t01000A0A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n"     // 0.0.0.0/8 only
        "eth3\t00000000\tZZ0200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"     // not hexadecimal
        "eth4\t00000000\t010200C0\n"                                       // cut short
        "\n"
        "eth5 00000000 0102000A 0007 0 0 0 00000000 0 0 0";  // spaces, no final newline
    const GatewayMap gateways = ParseDefaultGateways(table, std::endian::little);
    const GatewayMap expected{
        {"eth0", "192.0.2.254"}, {"wlan0", "192.168.1.1"}, {"eth5", "10.0.2.1"}};
    EXPECT_EQ(gateways, expected);

    // A big-endian host writes the same address with its bytes the other way round.
    const std::string bigEndian = "eth0\t00000000\tC00002FE\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    EXPECT_EQ(ParseDefaultGateways(bigEndian, std::endian::big),
              (GatewayMap{{"eth0", "192.0.2.254"}}));

    EXPECT_TRUE(ParseDefaultGateways("", std::endian::little).empty());
}

TEST(ParseNetworkdLease, AddressAndServerOfTheLease) {
    const std::string lease =
        "# This is private data. Do not parse.\n"
        "ADDRESS=192.168.7.23\n"
        "NETMASK=255.255.255.0\n"
        "ROUTER=192.168.7.1\n"
        "SERVER_ADDRESS=192.168.7.2\n"
        "NEXT_SERVER=192.168.7.9\n"
        "LIFETIME=86400\n";
    const auto parsed = ParseNetworkdLease(lease);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->Address, "192.168.7.23");
    EXPECT_EQ(parsed->Server, "192.168.7.2");

    // With Windows line ends the carriage return must not stay on the address, or it would no
    // longer be valid. A missing server leaves the field empty but keeps the lease.
    const auto noServer = ParseNetworkdLease("ADDRESS=10.0.0.9\r\nROUTER=10.0.0.1\r\n");
    ASSERT_TRUE(noServer.has_value());
    EXPECT_EQ(noServer->Address, "10.0.0.9");
    EXPECT_EQ(noServer->Server, "");

    EXPECT_FALSE(ParseNetworkdLease("").has_value());
    // The server alone is valid, but without a usable address there is no lease.
    EXPECT_FALSE(ParseNetworkdLease("SERVER_ADDRESS=10.0.0.1\nADDRESS=not-an-address\n"));
    EXPECT_FALSE(ParseNetworkdLease("\0\0\0garbage without equals"s).has_value());
}

TEST(ParseDhclientLeases, LeaseBlocksOfOneInterfaceInFileOrder) {
    const std::string leases = R"(# a comment line; with { braces }
default-duid "\000\001\000\001\"}{;";
lease {
  interface "eth0";
  fixed-address 10.0.2.15;
  option subnet-mask 255.255.255.0;
  option domain-name "odd; name } with # signs";
  option dhcp-server-identifier 10.0.2.2;
  renew 3 2024/01/03 12:00:00;
  expire epoch 1704283200; # Wed Jan 03 12:00:00 2024
}
lease {
  interface "wlan0";
  fixed-address 192.168.1.50;
  option dhcp-server-identifier 192.168.1.1;
}
lease6 {
  interface "eth0";
  ia-na 1a:2b:3c:4d {
    iaaddr 2001:db8::5 {
      fixed-address 10.9.9.9;
    }
  }
  option dhcp6.server-id 0:1:0:1;
}
lease {
  interface "eth0";
  option dhcp-server-identifier 10.0.2.3;
  fixed-address 10.0.2.16;
}
lease {
  interface "eth0";
  option dhcp-server-identifier 10.0.2.4;
}
lease { interface "eth0"; fixed-address 10.0.2.17; option dhcp-server-identifier 10.0.2.5; }
)";
    const std::vector<DhcpLease> eth0 = ParseDhclientLeases(leases, "eth0");
    ASSERT_EQ(eth0.size(), 3U);  // the block without an address is no lease
    EXPECT_EQ(eth0[0].Address, "10.0.2.15");
    EXPECT_EQ(eth0[0].Server, "10.0.2.2");
    EXPECT_EQ(eth0[1].Address, "10.0.2.16");
    EXPECT_EQ(eth0[1].Server, "10.0.2.3");
    EXPECT_EQ(eth0[2].Address, "10.0.2.17");
    EXPECT_EQ(eth0[2].Server, "10.0.2.5");

    const std::vector<DhcpLease> wlan0 = ParseDhclientLeases(leases, "wlan0");
    ASSERT_EQ(wlan0.size(), 1U);
    EXPECT_EQ(wlan0[0].Server, "192.168.1.1");

    EXPECT_TRUE(ParseDhclientLeases(leases, "eth").empty());
    // A file cut off in the middle of a block yields the complete blocks before it.
    const std::string cut = leases.substr(0, leases.find("lease {\n  interface \"wlan0\"") + 12);
    EXPECT_EQ(ParseDhclientLeases(cut, "eth0").size(), 1U);
    EXPECT_TRUE(ParseDhclientLeases("}}} lease { interface \"eth0\" ", "eth0").empty());
}

// A folder tree of lease files that removes itself.
class LeaseTree {
public:
    // The process id keeps parallel test programs apart, and the counter separates several trees
    // in one process.
    LeaseTree() {
        static std::atomic<int> counter{0};
        root_ = fs::temp_directory_path() /
                ("t55-leases-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        // Process ids are reused, so a folder left by an earlier run that was killed could carry
        // the same name.
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~LeaseTree() {
        // The overload with an error code does not report failures by throwing. An exception
        // leaving a destructor would end the whole test program.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // A copy would name the same folder, and whichever object died first would delete it under the
    // other.
    LeaseTree(const LeaseTree&) = delete;
    LeaseTree& operator=(const LeaseTree&) = delete;

    // Creates the folders on the way to the file and then dates it back by the given age, so tests
    // can choose which file counts as newest without waiting.
    void Write(const fs::path& relative, const std::string& text,
               fs::file_time_type::duration age = {}) const {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement. The text is thus on its
        // way to the file before the time is set; a later flush would reset the time to now.
        std::ofstream(path, std::ios::binary) << text;
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    }

    LeaseLocations Locations() const {
        return {root_ / "netif", root_ / "nm", {root_ / "missing", root_ / "dhcp"}};
    }
    const fs::path& Root() const { return root_; }

private:
    fs::path root_;
};

LinkFacts Link(int index, std::string name, std::vector<std::string> addresses) {
    LinkFacts link;
    link.Index = index;
    link.Name = std::move(name);
    for (std::string& address : addresses) {
        link.Ipv4.push_back({std::move(address), "255.255.255.0", false});
    }
    return link;
}

std::string ServerOf(const std::optional<DhcpLease>& lease) {
    return lease ? lease->Server : "<none>";
}

TEST(FindDhcpLease, NetworkdLeaseByInterfaceIndexForTheCurrentAddress) {
    const LeaseTree tree;
    tree.Write("netif/3", "ADDRESS=10.1.2.3\nSERVER_ADDRESS=10.1.2.1\n");
    const LeaseLocations where = tree.Locations();
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(3, "eth0", {"10.1.2.3"}))), "10.1.2.1");
    // The secondary address is also the interface's, so the lease still holds.
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(3, "eth0", {"10.7.7.7", "10.1.2.3"}))),
              "10.1.2.1");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(4, "eth0", {"10.1.2.3"}))), "<none>");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(3, "eth0", {"10.9.9.9"}))), "<none>");  // stale
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(3, "eth0", {}))), "<none>");
}

TEST(FindDhcpLease, NetworkManagerFilesMatchTheWholeInterfaceName) {
    const LeaseTree tree;
    tree.Write("nm/internal-aaaa-eth10.lease", "ADDRESS=10.0.0.5\nSERVER_ADDRESS=10.0.0.10\n");
    tree.Write("nm/internal-bbbb-eth1.lease", "ADDRESS=10.0.0.5\nSERVER_ADDRESS=10.0.0.1\n");
    tree.Write("nm/dhclient6-cccc-eth1.lease", "ADDRESS=10.0.0.5\nSERVER_ADDRESS=10.0.0.66\n");
    tree.Write("nm/dhclient-dddd-wlan0.lease",
               "lease {\n interface \"wlan0\";\n fixed-address 192.168.4.4;\n"
               " option dhcp-server-identifier 192.168.4.1;\n}\n");
    const LeaseLocations where = tree.Locations();
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(5, "eth1", {"10.0.0.5"}))), "10.0.0.1");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(6, "eth10", {"10.0.0.5"}))), "10.0.0.10");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(7, "wlan0", {"192.168.4.4"}))), "192.168.4.1");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(8, "eth", {"10.0.0.5"}))), "<none>");
}

TEST(FindDhcpLease, DhclientNewestLeaseOfTheCurrentAddressWins) {
    const LeaseTree tree;
    const std::string block =
        "lease {\n interface \"eth0\";\n fixed-address %A;\n"
        " option dhcp-server-identifier %S;\n}\n";
    const auto lease = [&block](const std::string& address, const std::string& server) {
        std::string text = block;
        text.replace(text.find("%A"), 2, address);
        text.replace(text.find("%S"), 2, server);
        return text;
    };
    tree.Write("dhcp/dhclient.eth0.leases",
               lease("10.0.2.15", "10.0.2.2") + lease("10.0.2.99", "10.0.2.3") +
                   lease("10.0.2.15", "10.0.2.4"),
               std::chrono::hours(1));
    // A newer file that leased another address says nothing about the current one.
    tree.Write("dhcp/dhclient.leases", lease("10.0.2.77", "10.0.2.5"));
    // An older file with a lease for the same address loses against the newer file.
    tree.Write("dhcp/dhclient-old.leases", lease("10.0.2.15", "10.0.2.6"), std::chrono::hours(5));
    const LeaseLocations where = tree.Locations();
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(2, "eth0", {"10.0.2.15"}))), "10.0.2.4");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(2, "eth0", {"10.0.2.99"}))), "10.0.2.3");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(2, "eth0", {"10.0.2.77"}))), "10.0.2.5");
    EXPECT_EQ(ServerOf(FindDhcpLease(where, Link(2, "eth1", {"10.0.2.15"}))), "<none>");
}

TEST(FindDhcpLease, MissingOrOddPlacesMeanNoLease) {
    const LeaseTree tree;
    fs::create_directories(tree.Root() / "netif" / "2");               // a folder, not a file
    fs::create_directories(tree.Root() / "dhcp" / "dhclient.leases");  // likewise
    tree.Write("nm/internal-x-eth0.lease", std::string(1 << 16, '\0'));
    LeaseLocations where = tree.Locations();
    EXPECT_FALSE(FindDhcpLease(where, Link(2, "eth0", {"10.0.0.1"})).has_value());
    where = {"/nonexistent/t55", "", {"/nonexistent/t55/dhcp"}};
    EXPECT_FALSE(FindDhcpLease(where, Link(2, "eth0", {"10.0.0.1"})).has_value());
    const std::string longName(300, 'n');
    EXPECT_FALSE(FindDhcpLease(tree.Locations(), Link(2, longName, {"10.0.0.1"})).has_value());
}

// Netlink messages as the kernel writes them, without the netlink header.
void AppendAttribute(Bytes& out, std::uint16_t type, const Bytes& payload) {
    rtattr header{};
    // The length covers header and payload but not the padding; a reader rounds it up by itself to
    // find the next attribute.
    header.rta_len = static_cast<std::uint16_t>(sizeof header + payload.size());
    header.rta_type = type;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&header);
    out.insert(out.end(), raw, raw + sizeof header);
    out.insert(out.end(), payload.begin(), payload.end());
    // For the name "eth9" this is 4 bytes of header and 5 of text, filled up from 9 to 12.
    // Rounding the whole buffer works because the message headers in front are multiples of four
    // too.
    out.resize((out.size() + 3) / 4 * 4, 0);
}

// Netlink strings carry their closing NUL within the payload, so the parser has to drop it from
// the name.
Bytes Text(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// Copies the memory of the struct as it is, which is only valid for plain kernel structs like the
// ones used here.
template <typename T>
Bytes StructBytes(const T& value) {
    Bytes bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Makes the fixed part that comes before the attributes of a link message; tests append the
// attributes to it.
Bytes LinkMessage(int index, unsigned flags) {
    ifinfomsg header{};
    header.ifi_family = AF_UNSPEC;
    header.ifi_index = index;
    header.ifi_flags = flags;
    return StructBytes(header);
}

// Makes the fixed part of an address message. The mask is not sent as such: the parser has to
// derive it from the prefix length given here.
Bytes AddressMessage(unsigned index, std::uint8_t family, std::uint8_t prefix) {
    ifaddrmsg header{};
    header.ifa_family = family;
    header.ifa_prefixlen = prefix;
    header.ifa_index = index;
    return StructBytes(header);
}

TEST(ParseLinkMessage, NameHardwareAddressAndKind) {
    Bytes message = LinkMessage(7, IFF_UP | IFF_BROADCAST);
    AppendAttribute(message, IFLA_IFNAME, Text("br-lan"));
    // An attribute between the name and the hardware address that the result has no use for; the
    // parser must step over it to reach the next one.
    AppendAttribute(message, IFLA_MTU, {0xDC, 0x05, 0, 0});
    AppendAttribute(message, IFLA_ADDRESS, {0x02, 0x42, 0xAC, 0x11, 0x00, 0x02});
    // The kind is one level deeper: an attribute list packed as the payload of IFLA_LINKINFO. The
    // outer type also carries the nested flag, which must be masked off before the types are
    // compared.
    Bytes linkInfo;
    AppendAttribute(linkInfo, IFLA_INFO_KIND, Text("bridge"));
    AppendAttribute(message, IFLA_LINKINFO | NLA_F_NESTED, linkInfo);

    const auto link = ParseLinkMessage(message);
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->Index, 7);
    EXPECT_EQ(link->Name, "br-lan");
    EXPECT_EQ(link->Kind, "bridge");
    EXPECT_EQ(link->Flags, static_cast<std::uint32_t>(IFF_UP | IFF_BROADCAST));
    EXPECT_EQ(link->HardwareAddress, (Bytes{0x02, 0x42, 0xAC, 0x11, 0x00, 0x02}));

    // An attribute whose length runs past the end stops the reading without harm.
    Bytes broken = LinkMessage(8, 0);
    AppendAttribute(broken, IFLA_IFNAME, Text("eth9"));
    AppendAttribute(broken, IFLA_ADDRESS, {1, 2, 3, 4, 5, 6});
    // The last attribute takes 4 + 6 bytes, padded to 12, so this byte is the start of its length.
    // On a little-endian host the length changes from 10 to 255, far beyond the end of the
    // message.
    broken[broken.size() - 12] = 0xFF;  // rta_len of IFLA_ADDRESS
    const auto partial = ParseLinkMessage(broken);
    ASSERT_TRUE(partial.has_value());
    // What was read before the damaged attribute is kept, and the message is not dropped as a
    // whole.
    EXPECT_EQ(partial->Name, "eth9");
    EXPECT_TRUE(partial->HardwareAddress.empty());

    // One byte less than the fixed header, the longest input that is still too short.
    EXPECT_FALSE(ParseLinkMessage(Bytes(sizeof(ifinfomsg) - 1, 0)).has_value());
}

TEST(ParseAddressMessage, OwnAddressMaskAndLifetime) {
    ifa_cacheinfo forever{};
    // All bits set means "forever" to the kernel; any other value is a number of seconds that runs
    // down, as with a leased address.
    forever.ifa_prefered = 0xFFFFFFFFU;
    forever.ifa_valid = 0xFFFFFFFFU;
    ifa_cacheinfo leased{};
    leased.ifa_prefered = 3000;
    leased.ifa_valid = 3600;

    Bytes plain = AddressMessage(4, AF_INET, 24);
    AppendAttribute(plain, IFA_ADDRESS, {192, 0, 2, 2});
    AppendAttribute(plain, IFA_LOCAL, {192, 0, 2, 2});
    AppendAttribute(plain, IFA_LABEL, Text("eth0"));
    AppendAttribute(plain, IFA_CACHEINFO, StructBytes(forever));
    const auto fixed = ParseAddressMessage(plain);
    ASSERT_TRUE(fixed.has_value());
    EXPECT_EQ(fixed->Index, 4);
    EXPECT_EQ(fixed->Ipv4.Address, "192.0.2.2");
    EXPECT_EQ(fixed->Ipv4.Mask, "255.255.255.0");
    EXPECT_FALSE(fixed->Ipv4.FiniteLifetime);

    // Point to point: IFA_ADDRESS is the peer, IFA_LOCAL the host's own address.
    Bytes peer = AddressMessage(9, AF_INET, 32);
    AppendAttribute(peer, IFA_ADDRESS, {10, 8, 0, 1});
    AppendAttribute(peer, IFA_LOCAL, {10, 8, 0, 6});
    AppendAttribute(peer, IFA_CACHEINFO, StructBytes(leased));
    const auto ppp = ParseAddressMessage(peer);
    ASSERT_TRUE(ppp.has_value());
    EXPECT_EQ(ppp->Ipv4.Address, "10.8.0.6");
    EXPECT_EQ(ppp->Ipv4.Mask, "255.255.255.255");
    EXPECT_TRUE(ppp->Ipv4.FiniteLifetime);

    for (const auto& [prefix, mask] :
         std::vector<std::pair<std::uint8_t, std::string>>{{0, "0.0.0.0"},
                                                           {1, "128.0.0.0"},
                                                           {20, "255.255.240.0"},
                                                           {31, "255.255.255.254"},
                                                           {200, "255.255.255.255"}}) {
        Bytes message = AddressMessage(1, AF_INET, prefix);
        // No IFA_LOCAL is given in this loop, so IFA_ADDRESS has to serve as the host's own
        // address.
        AppendAttribute(message, IFA_ADDRESS, {10, 0, 0, 1});
        const auto parsed = ParseAddressMessage(message);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->Ipv4.Mask, mask) << int{prefix};
    }

    Bytes v6 = AddressMessage(4, AF_INET6, 64);
    AppendAttribute(v6, IFA_ADDRESS, Bytes(16, 0x20));
    EXPECT_FALSE(ParseAddressMessage(v6).has_value());
    Bytes wrongSize = AddressMessage(4, AF_INET, 24);
    // Three bytes are no IPv4 address, and with no other address attribute the message yields
    // nothing.
    AppendAttribute(wrongSize, IFA_LOCAL, {10, 0, 0});
    EXPECT_FALSE(ParseAddressMessage(wrongSize).has_value());
    EXPECT_FALSE(ParseAddressMessage(Bytes(3, 0)).has_value());
}

TEST(MakeRawAdapters, IndexOrderNoLoopbackAndTheFactsOfEachLink) {
    std::vector<LinkFacts> links;
    LinkFacts wlan = Link(5, "wlan0", {"192.168.1.50", "192.168.1.51"});
    wlan.Flags = IFF_UP;
    wlan.HardwareAddress = {0xA4, 0x5E, 0x60, 0x01, 0x02, 0x03};
    wlan.Ipv4[1].FiniteLifetime = true;  // a DHCP lease shows on any of its addresses
    links.push_back(wlan);
    LinkFacts lo = Link(1, "lo", {"127.0.0.1"});
    lo.Flags = IFF_UP | IFF_LOOPBACK;
    links.push_back(lo);
    LinkFacts down = Link(3, "ifb0", {});
    down.Kind = "ifb";
    down.HardwareAddress = {0x92, 0x5C, 0x3A, 0x8D, 0xEE, 0xAD};
    links.push_back(down);
    LinkFacts eth = Link(2, "eth0", {"10.0.2.15"});
    eth.Flags = IFF_UP;
    links.push_back(eth);
    LinkFacts tun = Link(4, "tun0", {"10.8.0.6"});  // no hardware address at all
    links.push_back(tun);

    const GatewayMap gateways{{"eth0", "10.0.2.2"}, {"wlan0", "192.168.1.1"}, {"lo", "1.1.1.1"}};
    std::vector<std::string> asked;
    const LeaseFinder finder = [&asked](const LinkFacts& link) -> std::optional<DhcpLease> {
        asked.push_back(link.Name);
        if (link.Name == "eth0") {
            return DhcpLease{"10.0.2.15", "10.0.2.3"};
        }
        if (link.Name == "tun0") {
            throw std::runtime_error("lease folder vanished");
        }
        return std::nullopt;
    };

    const std::vector<AdapterInfo> list = MakeAdapterList(MakeRawAdapters(links, gateways, finder));
    ASSERT_EQ(list.size(), 4U);
    const std::vector<std::string> descriptions{list[0].Description, list[1].Description,
                                                list[2].Description, list[3].Description};
    EXPECT_EQ(descriptions, (std::vector<std::string>{"eth0", "ifb0 (ifb)", "tun0", "wlan0"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"eth0", "ifb0", "tun0", "wlan0"}));

    EXPECT_EQ(list[0].Id, 1);
    EXPECT_EQ(list[0].IpAddress, "10.0.2.15");
    EXPECT_EQ(list[0].GatewayAddress, "10.0.2.2");
    EXPECT_TRUE(list[0].DhcpEnabled);  // from the lease file alone
    EXPECT_EQ(list[0].DhcpServer, "10.0.2.3");
    EXPECT_EQ(list[0].MacAddress, "");

    EXPECT_EQ(list[1].IpAddress, "0.0.0.0");
    EXPECT_EQ(list[1].IpMask, "0.0.0.0");
    EXPECT_EQ(list[1].GatewayAddress, "");
    EXPECT_EQ(list[1].MacAddress, "92-5C-3A-8D-EE-AD");
    EXPECT_FALSE(list[1].DhcpEnabled);

    EXPECT_EQ(list[2].IpAddress, "10.8.0.6");
    EXPECT_FALSE(list[2].DhcpEnabled);  // the failing lease look-up only means "unknown"
    EXPECT_EQ(list[2].DhcpServer, "");

    EXPECT_EQ(list[3].Id, 4);
    EXPECT_EQ(list[3].IpAddress, "192.168.1.50");
    EXPECT_EQ(list[3].IpMask, "255.255.255.0");
    EXPECT_EQ(list[3].GatewayAddress, "192.168.1.1");
    EXPECT_EQ(list[3].MacAddress, "A4-5E-60-01-02-03");
    EXPECT_TRUE(list[3].DhcpEnabled);  // from the finite lifetime, no lease file known
    EXPECT_EQ(list[3].DhcpServer, "");
}

// Empty, or uppercase hexadecimal pairs joined by "-".
bool IsMacText(const std::string& text) {
    const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
    if (!text.empty() && text.size() % 3 != 2) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Every third character, at positions 2, 5, 8 and so on, has to be a dash, and all the
        // others hexadecimal digits in upper case.
        if (i % 3 == 2 ? text[i] != '-' : !hex(text[i])) {
            return false;
        }
    }
    return true;
}

// inet_pton returns 1 only for a complete address in dotted decimal; 0 means the text does not
// fit.
bool IsDottedIpv4(const std::string& text) {
    in_addr parsed{};
    return inet_pton(AF_INET, text.c_str(), &parsed) == 1;
}

// What getifaddrs says about the interfaces: every name with its flags and first IPv4 address.
struct HostInterface {
    unsigned Flags = 0;
    std::string FirstAddress;
    std::string FirstMask;
};

// Gathers the same facts through another system interface than the netlink parsers above, so that
// the live test has something independent to compare with.
std::map<std::string, HostInterface> HostInterfaces() {
    std::map<std::string, HostInterface> interfaces;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        // The non-fatal form is needed because the fatal macros return without a value, which a
        // function with a result does not allow. The empty map goes back to the caller.
        ADD_FAILURE() << "getifaddrs failed";
        return interfaces;
    }
    // The cast holds only for IPv4 addresses, so the family is checked before this is called.
    const auto text = [](const sockaddr* address) {
        char buffer[INET_ADDRSTRLEN] = {};
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        inet_ntop(AF_INET, &ipv4->sin_addr, buffer, sizeof buffer);
        return std::string(buffer);
    };
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs gives one entry per address, so an interface can turn up several times. The
        // look-up creates it on first sight and finds it again later, also when it has no IPv4
        // address at all.
        HostInterface& host = interfaces[entry->ifa_name];
        host.Flags = entry->ifa_flags;
        // The address pointer can be null, for an interface without one, so it is tested first.
        // Once an address is stored, later ones are passed over, which keeps the first.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            host.FirstAddress.empty()) {
            host.FirstAddress = text(entry->ifa_addr);
            host.FirstMask = entry->ifa_netmask != nullptr ? text(entry->ifa_netmask) : "";
        }
    }
    // The map holds its own copies of the names and addresses, so the list can be released here.
    freeifaddrs(list);
    return interfaces;
}

TEST(GetAdapterList, ListsEveryInterfaceOfThisHostButLoopback) {
    std::vector<AdapterInfo> list;
    ASSERT_NO_THROW(list = GetAdapterList());
    const std::map<std::string, HostInterface> host = HostInterfaces();

    std::set<std::string> listed;
    unsigned previousIndex = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const AdapterInfo& adapter = list[i];
        SCOPED_TRACE(adapter.Description);
        EXPECT_EQ(adapter.Id, static_cast<std::int32_t>(i + 1));
        EXPECT_TRUE(IsDottedIpv4(adapter.IpAddress)) << adapter.IpAddress;
        EXPECT_TRUE(IsDottedIpv4(adapter.IpMask)) << adapter.IpMask;
        EXPECT_TRUE(adapter.GatewayAddress.empty() || IsDottedIpv4(adapter.GatewayAddress));
        EXPECT_TRUE(adapter.DhcpServer.empty() || IsDottedIpv4(adapter.DhcpServer));
        EXPECT_TRUE(IsMacText(adapter.MacAddress)) << adapter.MacAddress;

        const std::string name = adapter.Description.substr(0, adapter.Description.find(' '));
        listed.insert(name);
        const auto found = host.find(name);
        ASSERT_NE(found, host.end()) << "not an interface of this host";
        EXPECT_EQ(found->second.Flags & IFF_LOOPBACK, 0U);
        if (found->second.FirstAddress.empty()) {
            EXPECT_EQ(adapter.IpAddress, "0.0.0.0");
            EXPECT_EQ(adapter.IpMask, "0.0.0.0");
        } else {
            EXPECT_EQ(adapter.IpAddress, found->second.FirstAddress);
            EXPECT_EQ(adapter.IpMask, found->second.FirstMask);
        }
        const unsigned index = if_nametoindex(name.c_str());
        EXPECT_GT(index, previousIndex) << "not in interface index order";
        previousIndex = index;
    }

    std::set<std::string> expected;
    for (const auto& [name, facts] : host) {
        if ((facts.Flags & IFF_LOOPBACK) == 0) {
            expected.insert(name);
        }
    }
    EXPECT_EQ(listed, expected);

    // A second call numbers from 1 again.
    const std::vector<AdapterInfo> again = GetAdapterList();
    ASSERT_EQ(again.size(), list.size());
    for (std::size_t i = 0; i < again.size(); ++i) {
        EXPECT_EQ(again[i].Id, static_cast<std::int32_t>(i + 1));
    }
}

#endif  // __linux__

}  // namespace
}  // namespace t55::net
