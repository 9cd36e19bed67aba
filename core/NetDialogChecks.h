// The OK checks of the network-parameter dialogs, in their order: CrossGatewaySettingsDialog (one cross-gateway
// reader), OldModelSettingsDialog (one old-model reader), CrossGatewayTargetHostDialog and OldModelTargetHostDialog (the target host of a range of
// readers), and the gateway look-up of CrossGatewaySettingsDialog. Pure functions over the boxes' texts, like the
// main window's check sequences; each failure names the box by the dialog's name for it.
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

// CrossGatewaySettingsDialog as the operator left it.
struct ReaderNetTexts {
    std::string machine;                    // Edit1
    std::string port;                       // Edit2
    std::array<std::string, 16> ip;         // EditIp1 to EditIp16: reader, mask, host, gateway
    bool hostMacLocked = false;             // RadioButton6 "指定并锁存" selected
    std::array<std::string, 6> hostMac;     // EditMac1 to EditMac6
    bool gatewayMacLocked = false;          // RadioButton4 selected
    std::array<std::string, 6> gatewayMac;  // EditMac7 to EditMac12
    bool operator==(const ReaderNetTexts&) const = default;
};

// Edit1, Edit2, EditIp1 to EditIp16, the locked MAC boxes, then the reader address's first
// octet: 1 to 223 unless all four boxes read "255" once trimmed.
CheckResult CheckReaderNetDialog(const ReaderNetTexts& texts);

// CrossGatewaySettingsDialog's Button6: EditIp13 to EditIp16 with the gateway messages, limit 255.
CheckResult CheckGatewayLookup(const std::array<std::string, 4>& gateway);

// OldModelSettingsDialog as the operator left it.
struct OldReaderNetTexts {
    std::string machine;             // Edit1
    std::array<std::string, 12> ip;  // Edit2 to Edit13: reader, mask, host
    bool operator==(const OldReaderNetTexts&) const = default;
};

// Edit1, Edit2 to Edit13, then Edit2 from 1 to 223 (no exception for 255.255.255.255).
CheckResult CheckOldReaderNetDialog(const OldReaderNetTexts& texts);

enum class TargetHostDialog {
    CrossGateway,  // CrossGatewayTargetHostDialog: host in Edit9 to Edit12, MAC in Edit3 to Edit8
    OldModel,      // OldModelTargetHostDialog: host in Edit10 to Edit13, no MAC
};

struct TargetHostTexts {
    bool range = true;  // RadioButton2 "机号从 到" selected; else RadioButton1, all readers
    std::string first;  // Edit1
    std::string last;   // Edit2
    std::array<std::string, 4> host;
    bool macLocked = false;  // CrossGatewayTargetHostDialog: RadioButton6 selected
    std::array<std::string, 6> mac;
    bool operator==(const TargetHostTexts&) const = default;
};

inline constexpr std::string_view kFirstMachineEmptyMessage = "启始机号输入框不能为空！";
inline constexpr std::string_view kLastMachineEmptyMessage = "结束机号输入框不能为空！";
inline constexpr std::string_view kRangeNotNumberMessage = "机号输入只能为数字，请重新输入！";
inline constexpr std::string_view kRangeAboveLimitMessage = "机号不能大于65535，请重新输入！";

// With a range, Edit1 then Edit2 judged on their trimmed texts (the box is selected after each
// message, never emptied); then the host boxes, limit 255; then, CrossGatewayTargetHostDialog with the MAC locked,
// the six MAC boxes in their hexadecimal form.
CheckResult CheckTargetHostDialog(TargetHostDialog dialog, const TargetHostTexts& texts);

}  // namespace t55::core
