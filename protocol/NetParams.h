// The readers' network settings as the parameter dialogs edit them, and the four datagrams that
// rewrite them: cmdSetNetParams (one cross-gateway reader), cmdSetNetParamsOld (one old-model
// reader), cmdSetTargetHostRange and cmdSetTargetHostRangeOld, which set the target host of
// every reader of a model whose machine number lies in a range.
//
// All four go to the limited broadcast address: the single-reader messages name their reader by
// its factory serial, the batch messages by the machine-number range. No reply is awaited.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/NetDialogChecks.h"
#include "core/ReaderTable.h"
#include "core/Validation.h"
#include "protocol/Conventions.h"

namespace t55::protocol {

// The port a reader has when its row shows none.
inline constexpr const char* kDefaultReaderPortText = "39169";

// Texts exactly as the dialogs show them; their numbers are read once the dialog's checks pass.
using OctetTexts = std::array<std::string, 4>;
using MacTexts = std::array<std::string, 6>;

// The "no entry chosen" resend index, sent as 7.
inline constexpr int kNoResendIndex = -1;

// One cross-gateway reader (CrossGatewaySettingsDialog).
struct ReaderNetSettings {
    std::string machineNo;
    OctetTexts readerIp;
    OctetTexts subnetMask;
    OctetTexts hostIp;
    bool hostMacAuto = true;  // the reader finds the target host's MAC itself
    MacTexts hostMac;
    OctetTexts gatewayIp;
    bool gatewayMacAuto = true;
    MacTexts gatewayMac;
    std::string port = kDefaultReaderPortText;
    std::string factorySerial;  // ddd-ddd-ddd-ddd, never edited
    bool beepOnSwipe = false;
    bool dhcp = false;
    int resendIndex = 0;  // 0 never, 1 every 1 s, 2 every 2 s, 3 every 5 s, 4 every 10 s; -1 none
    bool cardLeaveReport = false;
    bool operator==(const ReaderNetSettings&) const = default;
};

// One old-model reader (OldModelSettingsDialog). Its port is shown but never sent.
struct OldReaderNetSettings {
    std::string machineNo;
    OctetTexts readerIp;
    OctetTexts subnetMask;
    OctetTexts hostIp;
    std::string port = kDefaultReaderPortText;
    std::string factorySerial;
    bool beepOnSwipe = true;  // the dialog starts with it set
    bool operator==(const OldReaderNetSettings&) const = default;
};

// The target host of a range of readers (CrossGatewayTargetHostDialog for cross-gateway readers,
// OldModelTargetHostDialog for old ones, which ignore the MAC fields).
struct TargetHostBatch {
    bool allReaders = false;
    std::string firstMachineNo;  // meaningful only without allReaders
    std::string lastMachineNo;
    OctetTexts hostIp;
    bool hostMacAuto = true;
    MacTexts hostMac;
    bool operator==(const TargetHostBatch&) const = default;
};

namespace setNetParams {
inline constexpr std::size_t kReaderIp = 1;
inline constexpr std::size_t kMask = 5;
inline constexpr std::size_t kHostIp = 9;
inline constexpr std::size_t kHostMac = 13;
inline constexpr std::size_t kGatewayIp = 19;
inline constexpr std::size_t kGatewayMac = 23;
inline constexpr std::size_t kMachineNo = 29;
inline constexpr std::size_t kPort = 31;
inline constexpr std::size_t kSerial = 33;
inline constexpr std::size_t kFlags = 37;
inline constexpr std::size_t kGuard = 38;
inline constexpr std::size_t kSize = 42;
}  // namespace setNetParams

// SettingsFlags, byte 37 of SetNetParams.
namespace settingsFlag {
inline constexpr std::uint8_t kBeepOnSwipe = 0x01;
inline constexpr std::uint8_t kHostMacAuto = 0x02;
inline constexpr std::uint8_t kGatewayMacAuto = 0x04;
inline constexpr std::uint8_t kDhcp = 0x08;
inline constexpr std::uint8_t kCardLeaveReport = 0x10;
inline constexpr unsigned kResendShift = 5;  // bits 5 to 7
}  // namespace settingsFlag

// How ReaderGatewayParams reports the same settings: the parameter byte ("参数") and the
// auto-search byte ("自动搜标志").
namespace reportedParam {
inline constexpr unsigned kBeepOnSwipe = 0x01;
inline constexpr unsigned kDhcp = 0x02;
inline constexpr unsigned kCardLeaveReport = 0x04;
inline constexpr unsigned kResendShift = 3;  // bits 3 to 5
inline constexpr unsigned kHostMacAuto = 0x01;
inline constexpr unsigned kGatewayMacAuto = 0x02;
}  // namespace reportedParam

namespace setNetParamsOld {
inline constexpr std::size_t kReaderIp = 1;
inline constexpr std::size_t kMask = 5;
inline constexpr std::size_t kHostIp = 9;
inline constexpr std::size_t kMachineNo = 13;
inline constexpr std::size_t kSerial = 15;
inline constexpr std::size_t kBeep = 19;
inline constexpr std::size_t kSize = 20;
}  // namespace setNetParamsOld

// Both batch messages start alike; SetTargetHostRangeOld ends after the repeated host address.
namespace targetHostRange {
inline constexpr std::size_t kFirst = 1;
inline constexpr std::size_t kLast = 3;
inline constexpr std::size_t kHostIp = 5;
inline constexpr std::size_t kHostIpAgain = 9;
inline constexpr std::size_t kSizeOld = 13;
inline constexpr std::size_t kHostMac = 13;
inline constexpr std::size_t kHostMacAuto = 19;
inline constexpr std::size_t kGuard = 20;
inline constexpr std::size_t kSize = 24;
}  // namespace targetHostRange

// A row of the reader table as the dialogs start from it, read by character position: machine
// number, the addresses' three-digit groups, the MACs' two-digit groups, the serial unchanged.
// A row with no "参数" (an old model's) gives port 39169 and parameter bits 1; one with no
// "自动搜标志" gives both MAC modes automatic. Throws core::ConversionError for a "参数" or
// "自动搜标志" text that is no number.
ReaderNetSettings FillReaderNetSettings(const core::ReaderRow& row);
// The old model's record; its beep setting is not taken from the row.
OldReaderNetSettings FillOldReaderNetSettings(const core::ReaderRow& row);

// The dialogs' OK checks run on a record as typed (its auto flags are the dialog's radio
// buttons): CrossGatewaySettingsDialog, OldModelSettingsDialog, and CrossGatewayTargetHostDialog or
// OldModelTargetHostDialog for a batch.
core::CheckResult CheckReaderNetSettings(const ReaderNetSettings& typed);
core::CheckResult CheckOldReaderNetSettings(const OldReaderNetSettings& typed);
core::CheckResult CheckTargetHostBatch(core::TargetHostDialog dialog, const TargetHostBatch& typed);

// What a dialog returns once its checks passed: an automatic MAC becomes six "ff", a locked one
// its six trimmed texts (the batch dialogs take the texts as they are).
ReaderNetSettings ConfirmedReaderNetSettings(ReaderNetSettings typed);
TargetHostBatch ConfirmedTargetHostBatch(core::TargetHostDialog dialog, TargetHostBatch typed);

// SettingsFlags of a record: the flags' bits plus the resend index times 32, modulo 256.
std::uint8_t SettingsFlags(const ReaderNetSettings& settings);

// What cmdSetNetParams carries: the values of the dialog's boxes, its flags, and the factory
// serial as the reader's row gave it (the dialog never edits it; its four groups are read when
// the datagram is built).
struct ReaderNetParams {
    core::ReaderNetValues net;
    std::uint8_t flags = 0;  // SettingsFlags
    std::string factorySerial;
    bool operator==(const ReaderNetParams&) const = default;
};

// And cmdSetNetParamsOld.
struct OldReaderNetParams {
    core::OldReaderNetValues net;
    bool beepOnSwipe = true;
    std::string factorySerial;
    bool operator==(const OldReaderNetParams&) const = default;
};

// The values of a record's texts without its checks: throws core::ConversionError for the first
// text met that holds no number.
ReaderNetParams ReaderNetParamsOf(const ReaderNetSettings& settings);
OldReaderNetParams OldReaderNetParamsOf(const OldReaderNetSettings& settings);
core::TargetHostValues TargetHostValuesOf(core::TargetHostDialog dialog,
                                          const TargetHostBatch& batch);

// A dialog's OK check on the record as typed, then the values it checked.
core::Checked<ReaderNetParams> ReadReaderNetSettings(const ReaderNetSettings& typed);
core::Checked<OldReaderNetParams> ReadOldReaderNetSettings(const OldReaderNetSettings& typed);
core::Checked<core::TargetHostValues> ReadTargetHostBatch(core::TargetHostDialog dialog,
                                                          const TargetHostBatch& typed);

// The encoders, at the full length of each layout. 16-bit values go by the two-byte rule; the
// serial's four groups are one byte each (core::ConversionError for a group that is no number).
// The old-model batch carries no MAC.
std::vector<std::uint8_t> EncodeSetNetParams(const ReaderNetParams& params,
                                             const WriteGuard& guard);
std::vector<std::uint8_t> EncodeSetNetParamsOld(const OldReaderNetParams& params);
std::vector<std::uint8_t> EncodeSetTargetHostRange(const core::TargetHostValues& batch,
                                                   const WriteGuard& guard);
std::vector<std::uint8_t> EncodeSetTargetHostRangeOld(const core::TargetHostValues& batch);

}  // namespace t55::protocol
