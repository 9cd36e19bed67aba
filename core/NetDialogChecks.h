// The OK checks of the network-parameter dialogs, in their order: the settings of one
// cross-gateway reader, of one old-model reader, the target host of a range of readers of either
// model, and the cross-gateway dialog's gateway look-up. Pure functions over the boxes' texts,
// like the main window's check sequences; each failure names the box by its field and part.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Validation.h"

namespace t55::core {

inline constexpr NumberFieldMessages kPortMessages{"端口号不能为空", "端口号必须为数字",
                                                   "端口号不能大于65535"};
inline constexpr HexFieldMessages kMacMessages{"输入不能为空", "输入必须为十六进制字母或数字"};
inline constexpr NumberFieldMessages kGatewayLookupMessages{
    "网关IP地址输入不能为空", "网关IP地址输入必须为数字", "网关IP地址输入不能大于255"};
inline constexpr std::string_view kFirstOctetMessage = "请指定一个介于1 和 223之间的数值";

// The cross-gateway reader's settings dialog as the operator left it.
struct ReaderNetTexts {
    std::string machine;  // Field::MachineNumber
    std::string port;     // Field::ReaderPort
    // Four octet boxes each: Field::ReaderAddress, SubnetMask, TargetHost, Gateway.
    std::array<std::string, 16> ip;
    bool hostMacLocked = false;             // "指定并锁存" chosen for the host MAC
    std::array<std::string, 6> hostMac;     // Field::HostMac
    bool gatewayMacLocked = false;          // and for the gateway MAC
    std::array<std::string, 6> gatewayMac;  // Field::GatewayMac
    bool operator==(const ReaderNetTexts&) const = default;
};

// The machine number, the port, the four addresses, the locked MAC boxes, then the reader
// address's first octet: 1 to 223 unless all four boxes read "255" once trimmed.
CheckResult CheckReaderNetDialog(const ReaderNetTexts& texts);

// A MAC as its six bytes go out, first group first.
using MacAddress = std::array<std::uint8_t, 6>;
inline constexpr MacAddress kAutomaticMac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// What the settings dialogs' boxes hold as the datagrams carry it. An octet box gives the low
// eight bits of its value (the checks set no lower bound, so "-1" is 255), a machine number or a
// port the number its two bytes carry (MachineNumberOf), a MAC box the low eight bits of its
// hexadecimal value; a MAC that is not locked is kAutomaticMac.
struct ReaderNetValues {
    std::uint16_t machine = 0;
    std::uint16_t port = 0;
    Ipv4Address reader;
    Ipv4Address mask;
    Ipv4Address host;
    Ipv4Address gateway;
    MacAddress hostMac = kAutomaticMac;
    MacAddress gatewayMac = kAutomaticMac;
    bool operator==(const ReaderNetValues&) const = default;
};

// The values of the texts, without the checks; throws ConversionError for the first text met
// that holds no number. ReadReaderNetDialog runs it once its checks have passed.
ReaderNetValues ReaderNetValuesOf(const ReaderNetTexts& texts);
// CheckReaderNetDialog, then the values it checked.
Checked<ReaderNetValues> ReadReaderNetDialog(const ReaderNetTexts& texts);

// The look-up of the gateway's MAC: the gateway's boxes with the gateway messages, limit 255.
CheckResult CheckGatewayLookup(const std::array<std::string, 4>& gateway);
// CheckGatewayLookup, then the gateway's address, each box's value as it checked it.
Checked<Ipv4Address> ReadGatewayLookup(const std::array<std::string, 4>& gateway);

// The old-model reader's settings dialog as the operator left it.
struct OldReaderNetTexts {
    std::string machine;  // Field::MachineNumber
    // Four octet boxes each: Field::ReaderAddress, SubnetMask, TargetHost.
    std::array<std::string, 12> ip;
    bool operator==(const OldReaderNetTexts&) const = default;
};

// The machine number, the three addresses, then the reader address's first octet from 1 to 223
// (no exception for 255.255.255.255).
CheckResult CheckOldReaderNetDialog(const OldReaderNetTexts& texts);

// The old-model dialog's values, read as ReaderNetValues reads them.
struct OldReaderNetValues {
    std::uint16_t machine = 0;
    Ipv4Address reader;
    Ipv4Address mask;
    Ipv4Address host;
    bool operator==(const OldReaderNetValues&) const = default;
};
OldReaderNetValues OldReaderNetValuesOf(const OldReaderNetTexts& texts);
// CheckOldReaderNetDialog, then the values it checked.
Checked<OldReaderNetValues> ReadOldReaderNetDialog(const OldReaderNetTexts& texts);

enum class TargetHostDialog {
    CrossGateway,  // the target host and its MAC
    OldModel,      // the target host only
};

struct TargetHostTexts {
    bool range = true;                // "机号从 到" chosen; else all readers
    std::string first;                // Field::FirstMachineNumber
    std::string last;                 // Field::LastMachineNumber
    std::array<std::string, 4> host;  // Field::TargetHost
    bool macLocked = false;           // cross-gateway: "指定并锁存" chosen for the MAC
    std::array<std::string, 6> mac;   // Field::HostMac
    bool operator==(const TargetHostTexts&) const = default;
};

inline constexpr std::string_view kFirstMachineEmptyMessage = "启始机号输入框不能为空！";
inline constexpr std::string_view kLastMachineEmptyMessage = "结束机号输入框不能为空！";
inline constexpr std::string_view kRangeNotNumberMessage = "机号输入只能为数字，请重新输入！";
inline constexpr std::string_view kRangeAboveLimitMessage = "机号不能大于65535，请重新输入！";

// With a range, the first then the last machine number judged on their trimmed texts (the box is
// selected after each message, never emptied); then the host boxes, limit 255; then, for the
// cross-gateway dialog with the MAC locked, the six MAC boxes in their hexadecimal form.
CheckResult CheckTargetHostDialog(TargetHostDialog dialog, const TargetHostTexts& texts);

// The readers a target host goes to and the host, read as ReaderNetValues reads them: without a
// range every reader, 0 to 65535; the range's texts are read trimmed. The MAC is kAutomaticMac
// unless the cross-gateway dialog locks it.
struct TargetHostValues {
    std::uint16_t first = 0;
    std::uint16_t last = 0xFFFF;
    Ipv4Address host;
    bool macLocked = false;  // the cross-gateway dialog locks the MAC
    MacAddress mac = kAutomaticMac;
    bool operator==(const TargetHostValues&) const = default;
};
TargetHostValues TargetHostValuesOf(TargetHostDialog dialog, const TargetHostTexts& texts);
// CheckTargetHostDialog, then the values it checked.
Checked<TargetHostValues> ReadTargetHostDialog(TargetHostDialog dialog,
                                               const TargetHostTexts& texts);

}  // namespace t55::core
