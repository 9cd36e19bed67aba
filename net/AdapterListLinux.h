// The Linux side of the adapter list: the kernel's links and IPv4 addresses (rtnetlink), the
// default gateways of /proc/net/route and the DHCP clients' lease files, each read by a pure
// function over its bytes or text so the odd cases can be tested with fixtures.
#pragma once

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/AdapterList.h"

namespace t55::net::linuxnet {

struct Ipv4Facts {
    std::string Address;          // dotted decimal
    std::string Mask;             // dotted decimal, from the prefix length
    bool FiniteLifetime = false;  // the kernel will drop it unless renewed: a DHCP lease
};

// One kernel link with the IPv4 addresses on it, in the kernel's order (primary first).
struct LinkFacts {
    int Index = 0;
    std::string Name;
    std::string Kind;  // the link kind the kernel names ("bridge", "veth", ...), empty for NICs
    std::uint32_t Flags = 0;  // IFF_* flags
    std::vector<std::uint8_t> HardwareAddress;
    std::vector<Ipv4Facts> Ipv4;
};

struct AddressFacts {
    int Index = 0;  // the link the address sits on
    Ipv4Facts Ipv4;
};

struct DhcpLease {
    std::string Address;  // the address leased, dotted decimal
    std::string Server;   // the server that leased it, dotted decimal; empty when not recorded
};

// Interface name -> its first default gateway, dotted decimal.
using GatewayMap = std::map<std::string, std::string, std::less<>>;

// Where the DHCP clients keep their leases.
struct LeaseLocations {
    std::filesystem::path Networkd;               // one file per interface index
    std::filesystem::path NetworkManager;         // <client>-<connection>-<interface>.lease
    std::vector<std::filesystem::path> Dhclient;  // dhclient*.leases
};

using LeaseFinder = std::function<std::optional<DhcpLease>(const LinkFacts&)>;

// The first default route (destination and mask 0, RTF_UP and RTF_GATEWAY) of every interface
// in the text of /proc/net/route, in table order. The kernel writes the addresses as 32-bit
// words in the host's byte order; `order` says which that is. Lines that do not parse are
// skipped.
GatewayMap ParseDefaultGateways(std::string_view routeTable,
                                std::endian order = std::endian::native);

// A systemd-networkd lease file (KEY=VALUE lines: ADDRESS, SERVER_ADDRESS); nullopt when it
// names no valid address.
std::optional<DhcpLease> ParseNetworkdLease(std::string_view text);

// The IPv4 "lease { ... }" blocks of a dhclient leases file that belong to `interfaceName`, in
// file order (the newest last). Other blocks (lease6, other interfaces) are skipped.
std::vector<DhcpLease> ParseDhclientLeases(std::string_view text, std::string_view interfaceName);

// The places the usual DHCP clients of Debian, Ubuntu and Red Hat systems use.
LeaseLocations DefaultLeaseLocations();

// The newest lease of `link` that leased one of its current IPv4 addresses (a lease for another
// address is stale). Missing, unreadable or odd files only mean "no lease": this never throws.
std::optional<DhcpLease> FindDhcpLease(const LeaseLocations& where, const LinkFacts& link);

// One RTM_NEWLINK message without its netlink header (struct ifinfomsg and its attributes);
// nullopt when too short. Malformed attributes end the reading; what came before is kept.
std::optional<LinkFacts> ParseLinkMessage(std::span<const std::uint8_t> payload);

// One RTM_NEWADDR message without its netlink header (struct ifaddrmsg and its attributes);
// nullopt unless it is an IPv4 address.
std::optional<AddressFacts> ParseAddressMessage(std::span<const std::uint8_t> payload);

// The raw adapter records for `links`: in interface index order, loopback left out,
// "0.0.0.0" for a link without IPv4 address.
std::vector<RawAdapter> MakeRawAdapters(std::vector<LinkFacts> links, const GatewayMap& gateways,
                                        const LeaseFinder& findLease);

}  // namespace t55::net::linuxnet
