// The OK checks of the network-parameter dialogs, in their order: the settings of one
// cross-gateway reader, of one old-model reader, the target host of a range of readers of either
// model, and the cross-gateway dialog's gateway look-up. Pure functions over the boxes' texts,
// like the main window's check sequences; each failure names the box by its field and part.
#pragma once

#include <array>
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

// The look-up of the gateway's MAC: the gateway's boxes with the gateway messages, limit 255.
CheckResult CheckGatewayLookup(const std::array<std::string, 4>& gateway);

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

}  // namespace t55::core
