// The adapter list: the platform-free cuts from raw adapter records to AdapterInfo.
#include "net/AdapterList.h"

#include <algorithm>
#include <utility>

namespace t55::net {

namespace {

void CopyIntoField(std::array<char, kIpAddrTextWidth>& field, std::string_view text) {
    field.fill('\0');
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

std::string_view FieldText(const std::array<char, kIpAddrTextWidth>& field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return {field.data(), static_cast<std::size_t>(end - field.begin())};
}

// The characters after the first `open` up to the first `close` after it; empty when either
// marker is missing (an empty chain has neither).
std::string TextBetween(std::string_view text, std::string_view open, std::string_view close) {
    const std::size_t start = text.find(open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t from = start + open.size();
    const std::size_t end = text.find(close, from);
    if (end == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(from, end - from));
}

constexpr std::string_view kAddressMark = "A: ";
constexpr std::string_view kMaskMark = " M: ";
constexpr std::string_view kEntryEnd = "\r";

std::string FirstAddress(const IpAddrChain& chain) {
    return TextBetween(IpAddrListToText(chain.First()), kAddressMark, kMaskMark);
}

}  // namespace

void IpAddrChain::Append(std::string_view address, std::string_view mask) {
    auto entry = std::make_unique<IpAddrEntry>();
    CopyIntoField(entry->IpAddress, address);
    CopyIntoField(entry->IpMask, mask);
    if (!entries_.empty()) {
        entries_.back()->Next = entry.get();
    }
    entries_.push_back(std::move(entry));
}

AdapterQueryError::AdapterQueryError(std::error_code code, const std::string& step)
    : std::system_error(code, step) {}

std::string MacToText(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        if (!text.empty()) {
            text.push_back('-');
        }
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

std::string IpAddrListToText(const IpAddrEntry* first) {
    std::string text;
    for (const IpAddrEntry* entry = first; entry != nullptr; entry = entry->Next) {
        text += kAddressMark;
        text += FieldText(entry->IpAddress);
        text += kMaskMark;
        text += FieldText(entry->IpMask);
        text += kEntryEnd;
    }
    return text;
}

AdapterInfo MakeAdapterInfo(const RawAdapter& raw, std::int32_t id) {
    AdapterInfo info;
    info.Id = id;

    std::string_view description(raw.Description);
    description = description.substr(0, std::min(description.find('\0'), kDescriptionWidth));
    info.Description = std::string(description);

    const std::string addresses = IpAddrListToText(raw.IpAddressList.First());
    info.IpAddress = TextBetween(addresses, kAddressMark, kMaskMark);
    info.IpMask = TextBetween(addresses, kMaskMark, kEntryEnd);

    info.GatewayAddress = FirstAddress(raw.GatewayList);

    const std::size_t length = std::min(raw.HardwareAddressLength, raw.HardwareAddress.size());
    info.MacAddress = MacToText(std::span(raw.HardwareAddress).first(length));

    info.DhcpEnabled = raw.DhcpEnabled > 0;
    info.DhcpServer = FirstAddress(raw.DhcpServer);
    return info;
}

std::vector<AdapterInfo> MakeAdapterList(std::span<const RawAdapter> raws) {
    std::vector<AdapterInfo> list;
    list.reserve(raws.size());
    std::int32_t id = 1;
    for (const RawAdapter& raw : raws) {
        list.push_back(MakeAdapterInfo(raw, id));
        ++id;
    }
    return list;
}

std::string MaskOfPrefix(unsigned prefixLength) {
    const unsigned bits = std::min(prefixLength, 32U);
    const std::uint32_t mask = bits == 0 ? 0U : 0xFFFFFFFFU << (32U - bits);
    return core::Ipv4Address::FromValue(mask).Text();
}

std::vector<RawAdapter> RawAdaptersOfRecords(std::span<const AdapterRecord> records) {
    constexpr std::string_view kHostMask = "255.255.255.255";
    constexpr std::string_view kNoAddress = "0.0.0.0";
    std::vector<RawAdapter> raws;
    for (const AdapterRecord& record : records) {
        if (record.Loopback) {
            continue;
        }
        RawAdapter raw;
        raw.Description = record.Description;
        for (const AdapterRecord::Ipv4Entry& entry : record.Ipv4) {
            raw.IpAddressList.Append(entry.Address.Text(), MaskOfPrefix(entry.PrefixLength));
        }
        if (record.Ipv4.empty()) {
            raw.IpAddressList.Append(kNoAddress, kNoAddress);
        }
        for (const core::Ipv4Address& gateway : record.Gateways) {
            raw.GatewayList.Append(gateway.Text(), kHostMask);
        }
        raw.HardwareAddress = record.HardwareAddress;
        raw.HardwareAddressLength = record.HardwareAddress.size();
        raw.DhcpEnabled = record.DhcpEnabled ? 1U : 0U;
        if (record.DhcpEnabled && record.DhcpServer) {
            raw.DhcpServer.Append(record.DhcpServer->Text(), kHostMask);
        }
        raws.push_back(std::move(raw));
    }
    return raws;
}

std::vector<AdapterInfo> GetAdapterList() {
    const std::vector<RawAdapter> raws = ReadSystemAdapters();
    return MakeAdapterList(raws);
}

}  // namespace t55::net
