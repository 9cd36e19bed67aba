// The look-ups behind the dialogs' "fill from this computer" buttons: the host's own IPv4 and MAC
// address, another host's MAC address, the host's gateways, and splitting a dotted address into
// the four octet boxes. The rules are pure functions over the system's answers; the OS calls sit
// in the system's back end (LocalLookupsLinux.cpp, LocalLookupsWindows.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/Ipv4Address.h"
#include "net/AdapterList.h"

namespace t55::net {

using MacAddress = std::array<std::uint8_t, 6>;

// What a dialog shows when ResolveMac finds no answer ("this host is not online"), also for an
// address on none of the host's subnets, which no neighbour can answer for.
inline constexpr std::string_view kHostNotOnlineMessage = "该主机不在线！";
// What a dialog shows when GetLocalMac finds no adapter with a hardware address.
inline constexpr std::string_view kNoLocalMacMessage = "没有找到本地电脑网卡的MAC地址！";
// How long ResolveMac waits for the neighbour entry by default.
inline constexpr std::chrono::milliseconds kResolveMacTimeout{1000};

// A look-up failed; Message is the text the dialog shows.
struct LookupError {
    std::string Message;
    bool operator==(const LookupError&) const = default;
};

enum class AddressFamily { Ipv4, Ipv6, Other };

// One address the resolver gave for the host name; Ipv4 is meaningful for Ipv4 only.
struct ResolvedAddress {
    AddressFamily Family = AddressFamily::Other;
    core::Ipv4Address Ipv4;
};

// The resolver's whole answer for the host's own name, in the resolver's order.
struct ResolverAnswer {
    std::string HostName;  // empty when even the host name could not be read
    std::vector<ResolvedAddress> Addresses;
    std::string Failure;  // the system's reason when the name or its look-up failed, else empty
};

// The host's own address from the resolver's answer: its first IPv4 address outside 127/8
// (Debian maps the host name to 127.0.1.1, and IPv6 addresses may come first); when none is
// left, the first adapter address that is neither 0.0.0.0 nor in 127/8; else the error text.
std::variant<std::string, LookupError> ChooseLocalIp(const ResolverAnswer& answer,
                                                     std::span<const AdapterInfo> adapters);

// Splits a dotted text into the four octet boxes: text before the first ".", between the first
// and second, between the second and third, and everything after the third. A box whose closing
// point is missing stays empty and the rest of the text goes to the fourth box.
std::array<std::string, 4> FillIpOctets(std::string_view text);

// The hardware address of the first adapter with a six-byte address that is not all zeros,
// taking adapters with an IPv4 address (outside 0/8 and 127/8) before those without.
std::optional<MacAddress> FirstAdapterMac(std::span<const RawAdapter> adapters);

// The hardware address of the adapter that holds `address` itself, when it has one.
std::optional<MacAddress> OwnAdapterMac(std::span<const RawAdapter> adapters,
                                        const core::Ipv4Address& address);

// Addresses no neighbour can answer for: 0/8, 127/8, multicast and above (255.255.255.255).
bool IsUnresolvableAddress(const core::Ipv4Address& address);

// Whether `address` lies in the subnet of one of the adapters' addresses (any address of an
// adapter, with its mask): only there does a neighbour answer, anywhere else a datagram would
// leave through a gateway.
bool IsOnAttachedSubnet(std::span<const RawAdapter> adapters, const core::Ipv4Address& address);

// One gateway text per adapter in list order; "0.0.0.0" for an adapter without a gateway.
std::vector<std::string> GatewayTexts(std::span<const AdapterInfo> adapters);

// "电脑查找到的第" + number + "个网关IP：" + text (the N-th gateway IP the computer found).
std::string GatewayMessage(std::size_t number, std::string_view text);

// One line of the system's neighbour table (/proc/net/arp on Linux).
struct NeighbourEntry {
    core::Ipv4Address Address;
    MacAddress HardwareAddress{};
    std::uint32_t Flags = 0;  // ATF_* flags; ATF_COM (0x2) marks a complete entry
    std::string Device;
    bool operator==(const NeighbourEntry&) const = default;
};

inline constexpr std::uint32_t kNeighbourComplete = 0x2;  // ATF_COM

// The entries of the text of /proc/net/arp in table order. Lines that do not parse (the heading,
// hardware addresses that are not six bytes) are skipped.
std::vector<NeighbourEntry> ParseNeighbourTable(std::string_view text);

// The entries as the text of /proc/net/arp lays them out, a heading first: the form the other
// functions here read, for a system that gives its neighbour table as records. A device name
// must hold no blanks.
std::string NeighbourTableText(std::span<const NeighbourEntry> entries);

// The hardware address of the first complete entry for `address` in the table text.
std::optional<MacAddress> FindCompleteNeighbour(std::string_view table,
                                                const core::Ipv4Address& address);

// Reads the table with `readTable` until a complete entry for `address` shows up, waiting in
// short steps until `timeout` has passed; the table is read at least once. A reader that gives
// nullopt (table unreadable) ends the wait at once.
using NeighbourTableReader = std::function<std::optional<std::string>()>;
std::optional<MacAddress> WaitForNeighbour(const core::Ipv4Address& address,
                                           std::chrono::milliseconds timeout,
                                           const NeighbourTableReader& readTable);

// Sends the datagram that makes the system resolve the neighbour at an address; false when the
// system refuses to send.
using NeighbourProbe = std::function<bool(const core::Ipv4Address&)>;

// ResolveMac's rules over the system's answers, `adapters` being the host's adapter list. An
// address the adapters hold gives that adapter's own hardware address; an address on an attached
// subnet is probed and waited for in the table; any other address gets nullopt with nothing sent.
std::optional<MacAddress> ResolveNeighbourMac(const core::Ipv4Address& address,
                                              std::chrono::milliseconds timeout,
                                              std::span<const RawAdapter> adapters,
                                              const NeighbourProbe& sendProbe,
                                              const NeighbourTableReader& readTable);

// --- the operating system's back end -------------------------------------------------------

// The host's name and every address the resolver gives for it (any family), in its order.
ResolverAnswer QueryHostAddresses();

// Sends one small datagram to the discard port of `address` from an unbound socket, so the
// kernel resolves the neighbour entry. False when the system refuses to send.
bool SendNeighbourProbe(const core::Ipv4Address& address);

// The text of the kernel's neighbour table; nullopt when it cannot be read.
std::optional<std::string> ReadNeighbourTable();

// --- the look-ups the dialogs call ----------------------------------------------------------

// The host's own IPv4 address as dotted text, or the error text.
std::variant<std::string, LookupError> GetLocalIp();

// The hardware address that stands for this host (the first adapter's); nullopt when none.
std::optional<MacAddress> GetLocalMac();

// The hardware address of the host at `address` (ResolveNeighbourMac over this host's adapters
// and neighbour table); an address of this host gives its adapter's own address. Nullopt when no
// answer came within `timeout`, or at once for an address on none of the host's subnets and when
// the adapters cannot be read (the dialog then shows kHostNotOnlineMessage). Blocks for up to
// `timeout`.
std::optional<MacAddress> ResolveMac(const core::Ipv4Address& address,
                                     std::chrono::milliseconds timeout = kResolveMacTimeout);

// One gateway text per adapter of the host, of any number; empty when the adapters cannot be read.
std::vector<std::string> ListGateways();

}  // namespace t55::net
