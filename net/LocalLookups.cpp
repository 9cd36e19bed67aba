// The local look-ups: the rules over the system's answers, and the look-ups the dialogs call.
#include "net/LocalLookups.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <thread>

#include "net/Diagnostics.h"
#include "net/TextWords.h"

namespace t55::net {

namespace {

using core::Ipv4Address;
using core::LeadingZeros;

constexpr std::string_view kNoAddress = "0.0.0.0";
constexpr std::string_view kLocalIpFailure = "无法取得本地电脑的IP地址：";
constexpr std::string_view kNoAdapterAddress = "，也没有网卡带有IPv4地址。";
// How often WaitForNeighbour looks at the table again.
constexpr std::chrono::milliseconds kNeighbourStep{20};

template <typename T>
std::optional<T> Number(std::string_view text, int base) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc{} || stop != end) {
        return std::nullopt;
    }
    return value;
}

// "aa:bb:cc:dd:ee:ff", two hexadecimal digits a byte.
std::optional<MacAddress> ParseColonMac(std::string_view text) {
    MacAddress mac{};
    if (text.size() != 17) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < mac.size(); ++i) {
        if (i > 0 && text[i * 3 - 1] != ':') {
            return std::nullopt;
        }
        const auto byte = Number<std::uint8_t>(text.substr(i * 3, 2), 16);
        if (!byte) {
            return std::nullopt;
        }
        mac[i] = *byte;
    }
    return mac;
}

// An address a host can be reached at: not in 0/8 ("this network") or 127/8 (loopback).
bool IsHostAddress(const Ipv4Address& address) {
    return address[0] != 0 && address[0] != 127;
}

std::optional<MacAddress> SixByteMac(const RawAdapter& adapter) {
    const std::size_t length =
        std::min(adapter.HardwareAddressLength, adapter.HardwareAddress.size());
    if (length != 6) {
        return std::nullopt;
    }
    MacAddress mac{};
    std::copy_n(adapter.HardwareAddress.begin(), mac.size(), mac.begin());
    if (std::all_of(mac.begin(), mac.end(), [](std::uint8_t b) { return b == 0; })) {
        return std::nullopt;
    }
    return mac;
}

std::string EntryText(const std::array<char, kIpAddrTextWidth>& field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.begin(), end};
}

// The system's address texts, and the neighbour table's, are read with leading zeros as
// decimal, the way the octet boxes mean them.
std::optional<Ipv4Address> AddressOfText(std::string_view text) {
    return Ipv4Address::Parse(text, LeadingZeros::Decimal);
}

bool HasHostAddress(const RawAdapter& adapter) {
    for (const IpAddrEntry* entry = adapter.IpAddressList.First(); entry != nullptr;
         entry = entry->Next) {
        if (const auto address = AddressOfText(EntryText(entry->IpAddress));
            address && IsHostAddress(*address)) {
            return true;
        }
    }
    return false;
}

// The adapter that holds `address` among its addresses, or null.
const RawAdapter* FindOwnAdapter(std::span<const RawAdapter> adapters, const Ipv4Address& address) {
    const std::string wanted = address.Text();
    for (const RawAdapter& adapter : adapters) {
        for (const IpAddrEntry* entry = adapter.IpAddressList.First(); entry != nullptr;
             entry = entry->Next) {
            if (EntryText(entry->IpAddress) == wanted) {
                return &adapter;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::variant<std::string, LookupError> ChooseLocalIp(const ResolverAnswer& answer,
                                                     std::span<const AdapterInfo> adapters) {
    for (const ResolvedAddress& resolved : answer.Addresses) {
        if (resolved.Family == AddressFamily::Ipv4 && IsHostAddress(resolved.Ipv4)) {
            return resolved.Ipv4.Text();
        }
    }
    for (const AdapterInfo& adapter : adapters) {
        if (const auto address = AddressOfText(adapter.IpAddress);
            address && IsHostAddress(*address)) {
            return address->Text();
        }
    }
    std::string message(kLocalIpFailure);
    if (!answer.Failure.empty()) {
        message += answer.Failure;
    } else {
        message += "主机名“" + answer.HostName + "”没有解析到回环以外的IPv4地址";
    }
    message += kNoAdapterAddress;
    return LookupError{std::move(message)};
}

std::array<std::string, 4> FillIpOctets(std::string_view text) {
    std::array<std::string, 4> boxes;
    for (std::size_t box = 0; box < 3; ++box) {
        const std::size_t dot = text.find('.');
        if (dot == std::string_view::npos) {
            break;
        }
        boxes[box] = std::string(text.substr(0, dot));
        text.remove_prefix(dot + 1);
    }
    boxes[3] = std::string(text);
    return boxes;
}

std::optional<MacAddress> FirstAdapterMac(std::span<const RawAdapter> adapters) {
    // Adapters that carry an IPv4 address first: a link that is down or unconfigured (an ifb or
    // dummy device numbered before the real card) is not where the readers' reports arrive.
    for (const RawAdapter& adapter : adapters) {
        if (auto mac = SixByteMac(adapter); mac && HasHostAddress(adapter)) {
            return mac;
        }
    }
    for (const RawAdapter& adapter : adapters) {
        if (auto mac = SixByteMac(adapter)) {
            return mac;
        }
    }
    return std::nullopt;
}

std::optional<MacAddress> OwnAdapterMac(std::span<const RawAdapter> adapters,
                                        const Ipv4Address& address) {
    const RawAdapter* own = FindOwnAdapter(adapters, address);
    return own == nullptr ? std::nullopt : SixByteMac(*own);
}

bool IsUnresolvableAddress(const Ipv4Address& address) {
    return !IsHostAddress(address) || address[0] >= 224;
}

bool IsOnAttachedSubnet(std::span<const RawAdapter> adapters, const Ipv4Address& address) {
    for (const RawAdapter& adapter : adapters) {
        for (const IpAddrEntry* entry = adapter.IpAddressList.First(); entry != nullptr;
             entry = entry->Next) {
            const auto own = AddressOfText(EntryText(entry->IpAddress));
            const auto mask = AddressOfText(EntryText(entry->IpMask));
            // A link without IPv4 address is listed as 0.0.0.0 with mask 0.0.0.0, which would
            // contain every address.
            if (own && mask && IsHostAddress(*own) && own->SubnetContains(*mask, address)) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> GatewayTexts(std::span<const AdapterInfo> adapters) {
    std::vector<std::string> texts;
    texts.reserve(adapters.size());
    for (const AdapterInfo& adapter : adapters) {
        texts.push_back(adapter.GatewayAddress.empty() ? std::string(kNoAddress)
                                                       : adapter.GatewayAddress);
    }
    return texts;
}

std::string GatewayMessage(std::size_t number, std::string_view text) {
    return "电脑查找到的第" + std::to_string(number) + "个网关IP：" + std::string(text);
}

std::vector<NeighbourEntry> ParseNeighbourTable(std::string_view text) {
    // IP address  HW type  Flags  HW address  Mask  Device
    std::vector<NeighbourEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        const std::vector<std::string_view> fields = Words(line);
        if (fields.size() < 6) {
            continue;
        }
        const auto address = AddressOfText(fields[0]);
        std::string_view flagsText = fields[2];
        if (flagsText.starts_with("0x") || flagsText.starts_with("0X")) {
            flagsText.remove_prefix(2);
        }
        const auto flags = Number<std::uint32_t>(flagsText, 16);
        const auto mac = ParseColonMac(fields[3]);
        if (!address || !flags || !mac) {
            continue;
        }
        entries.push_back({*address, *mac, *flags, std::string(fields[5])});
    }
    return entries;
}

std::string NeighbourTableText(std::span<const NeighbourEntry> entries) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text =
        "IP address       HW type     Flags       HW address            Mask     Device\n";
    for (const NeighbourEntry& entry : entries) {
        std::string line = entry.Address.Text();
        line.resize(std::max<std::size_t>(line.size() + 1, 17), ' ');
        line += "0x1         0x";
        std::string flags;
        for (std::uint32_t value = entry.Flags; flags.empty() || value != 0; value >>= 4) {
            flags.insert(flags.begin(), kDigits[value & 0xF]);
        }
        line += flags;
        line.resize(line.size() + std::max<std::size_t>(10 - flags.size(), 1), ' ');
        for (std::size_t i = 0; i < entry.HardwareAddress.size(); ++i) {
            if (i > 0) {
                line.push_back(':');
            }
            line.push_back(kDigits[entry.HardwareAddress[i] >> 4]);
            line.push_back(kDigits[entry.HardwareAddress[i] & 0xF]);
        }
        line += "     *        ";
        line += entry.Device;
        text += line + "\n";
    }
    return text;
}

std::optional<MacAddress> FindCompleteNeighbour(std::string_view table,
                                                const Ipv4Address& address) {
    for (const NeighbourEntry& entry : ParseNeighbourTable(table)) {
        if (entry.Address == address && (entry.Flags & kNeighbourComplete) != 0) {
            return entry.HardwareAddress;
        }
    }
    return std::nullopt;
}

std::optional<MacAddress> WaitForNeighbour(const Ipv4Address& address,
                                           std::chrono::milliseconds timeout,
                                           const NeighbourTableReader& readTable) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::optional<std::string> table = readTable ? readTable() : std::nullopt;
        if (!table) {
            return std::nullopt;
        }
        if (auto mac = FindCompleteNeighbour(*table, address)) {
            return mac;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(kNeighbourStep, deadline - now));
    }
}

std::optional<MacAddress> ResolveNeighbourMac(const Ipv4Address& address,
                                              std::chrono::milliseconds timeout,
                                              std::span<const RawAdapter> adapters,
                                              const NeighbourProbe& sendProbe,
                                              const NeighbourTableReader& readTable) {
    if (IsUnresolvableAddress(address)) {
        return std::nullopt;  // loopback, broadcast, multicast: no neighbour answers for these
    }
    // The kernel keeps no neighbour entry for the host's own addresses: they are answered from
    // the adapter (nullopt for one without a hardware address, such as a tunnel).
    if (const RawAdapter* own = FindOwnAdapter(adapters, address)) {
        return SixByteMac(*own);
    }
    // Only a host on an attached subnet answers a neighbour request; for any other address the
    // probe would go out through the gateway to wherever the address lies.
    if (!IsOnAttachedSubnet(adapters, address)) {
        Diagnose("MAC look-up of " + address.Text() + ": on none of the adapters' subnets");
        return std::nullopt;
    }
    if (!sendProbe || !sendProbe(address)) {
        Diagnose("MAC look-up of " + address.Text() + ": the system refused the probe");
        return std::nullopt;
    }
    return WaitForNeighbour(address, timeout, readTable);
}

std::variant<std::string, LookupError> GetLocalIp() {
    const ResolverAnswer answer = QueryHostAddresses();
    std::vector<AdapterInfo> adapters;
    try {
        adapters = GetAdapterList();
    } catch (const std::exception& e) {
        Diagnose(std::string("local address: the adapter list cannot be read (") + e.what() +
                 "); the resolver's answer alone decides");
        adapters.clear();
    }
    return ChooseLocalIp(answer, adapters);
}

std::optional<MacAddress> GetLocalMac() {
    try {
        return FirstAdapterMac(ReadSystemAdapters());
    } catch (const std::exception& e) {
        Diagnose(std::string("local MAC: the adapter list cannot be read (") + e.what() + ")");
        return std::nullopt;
    }
}

std::optional<MacAddress> ResolveMac(const Ipv4Address& address,
                                     std::chrono::milliseconds timeout) {
    std::vector<RawAdapter> adapters;
    try {
        adapters = ReadSystemAdapters();
    } catch (const std::exception& e) {
        // Nothing then says the address is on the segment; a probe to one that is not would
        // leave through the default gateway.
        Diagnose("MAC look-up of " + address.Text() + ": the adapter list cannot be read (" +
                 e.what() + "), nothing is probed");
        return std::nullopt;
    }
    return ResolveNeighbourMac(address, timeout, adapters, SendNeighbourProbe, ReadNeighbourTable);
}

std::vector<std::string> ListGateways() {
    try {
        return GatewayTexts(GetAdapterList());
    } catch (const std::exception& e) {
        Diagnose(std::string("gateways: the adapter list cannot be read (") + e.what() + ")");
        return {};
    }
}

}  // namespace t55::net
