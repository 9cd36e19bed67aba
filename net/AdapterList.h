// The host's network adapters as the console lists them (AdapterInfo, GetAdapterList), and the
// platform-free rules that turn the system's raw adapter records into that list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/Ipv4Address.h"

namespace t55::net {

// One local network adapter. Only IpAddress is read elsewhere in the console.
struct AdapterInfo {
    std::int32_t Id = 0;  // position in the list, from 1, restarting on every call
    std::string Description;
    std::string IpAddress;       // first IPv4 address, "0.0.0.0" when the adapter has none
    std::string IpMask;          // mask of that first address
    std::string GatewayAddress;  // first default gateway, empty when there is none
    std::string MacAddress;      // e.g. "00-1A-2B-3C-4D-5E", empty for no hardware address
    bool DhcpEnabled = false;
    std::string DhcpServer;  // first DHCP server, empty when unknown

    bool operator==(const AdapterInfo&) const = default;
};

// Width of each text of an address entry; a text that fills its field has no NUL.
inline constexpr std::size_t kIpAddrTextWidth = 16;
// Width of the description field of a raw adapter record.
inline constexpr std::size_t kDescriptionWidth = 132;

// One entry of a chain of the system's address entries: an address and a mask as fixed-width
// texts, each ending at its first NUL, and the link to the next entry (null at the end).
struct IpAddrEntry {
    std::array<char, kIpAddrTextWidth> IpAddress{};
    std::array<char, kIpAddrTextWidth> IpMask{};
    const IpAddrEntry* Next = nullptr;
};

// Owns one chain of address entries. The entries live on the heap one by one, so the links stay
// valid when the chain is moved; a chain cannot be copied.
class IpAddrChain {
public:
    // Adds an entry at the end. Each text is copied into its field as it stands (embedded NULs
    // included) and whatever does not fit is dropped.
    void Append(std::string_view address, std::string_view mask);

    // The first entry, or null for an empty chain.
    const IpAddrEntry* First() const { return entries_.empty() ? nullptr : entries_.front().get(); }

private:
    std::vector<std::unique_ptr<IpAddrEntry>> entries_;
};

// One adapter as the operating system's back end reports it, before the console's cuts.
struct RawAdapter {
    std::string Description;  // cut at kDescriptionWidth characters and at its first NUL
    IpAddrChain IpAddressList;
    IpAddrChain GatewayList;
    std::vector<std::uint8_t> HardwareAddress;
    std::size_t HardwareAddressLength = 0;  // how many of those bytes the system counts
    std::uint32_t DhcpEnabled = 0;          // the system's DHCP setting; above 0 means on
    IpAddrChain DhcpServer;
};

// The system's adapter query failed; what() carries the system's error text.
class AdapterQueryError : public std::system_error {
public:
    AdapterQueryError(std::error_code code, const std::string& step);
};

// Every byte as two uppercase hexadecimal digits, joined by "-"; empty for no bytes.
std::string MacToText(std::span<const std::uint8_t> bytes);

// "A: " + address + " M: " + mask + "\r" for every entry from `first` on, in chain order;
// empty for a null `first`.
std::string IpAddrListToText(const IpAddrEntry* first);

// One list entry from a raw record: the first address and its mask, the first gateway and the
// first DHCP server, each cut out of the IpAddrListToText of its chain.
AdapterInfo MakeAdapterInfo(const RawAdapter& raw, std::int32_t id);

// The list entries of `raws` in their order, numbered from 1.
std::vector<AdapterInfo> MakeAdapterList(std::span<const RawAdapter> raws);

// The dotted mask of a prefix length; lengths above 32 count as 32.
std::string MaskOfPrefix(unsigned prefixLength);

// One adapter as a system's own adapter table describes it (GetAdaptersAddresses on Windows),
// read out of the system's records into plain values.
struct AdapterRecord {
    struct Ipv4Entry {
        core::Ipv4Address Address;
        unsigned PrefixLength = 0;
        bool operator==(const Ipv4Entry&) const = default;
    };
    std::string Description;
    bool Loopback = false;
    std::vector<std::uint8_t> HardwareAddress;
    std::vector<Ipv4Entry> Ipv4;  // in the system's order
    std::vector<core::Ipv4Address> Gateways;
    bool DhcpEnabled = false;
    std::optional<core::Ipv4Address> DhcpServer;  // when the system names one
};

// The raw adapter records of a system's adapter table, in its order: the loopback left out,
// "0.0.0.0" for an adapter without IPv4 address, every address with the mask of its prefix, the
// host mask with a gateway and a DHCP server. A DHCP server is named only for an adapter that
// uses DHCP.
std::vector<RawAdapter> RawAdaptersOfRecords(std::span<const AdapterRecord> records);

// The operating system's back end: every adapter the system knows, in the system's order, of
// any number. Throws AdapterQueryError when the system's query fails.
std::vector<RawAdapter> ReadSystemAdapters();

// The adapter list of this host, in the system's order. Throws AdapterQueryError.
std::vector<AdapterInfo> GetAdapterList();

}  // namespace t55::net
