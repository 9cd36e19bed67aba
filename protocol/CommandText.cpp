// What a sent datagram asks for.
#include "protocol/CommandText.h"

#include <string>

#include "protocol/Conventions.h"
#include "protocol/GbkText.h"
#include "protocol/LittleEndian.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {

namespace {

// Turns the bytes of an outgoing datagram into words for the traffic log. Byte 0 is looked up in
// kAllCommands, and the command found there picks the caption, the details worth showing and the
// place of the machine number. A code missing from this list counts as unknown, even if the
// switches below have a case for it. Nothing is kept between calls, so the text depends on the
// bytes and the destination alone. Lengths are compared with the field offsets on the way, so a
// cut datagram gives a shorter line.
constexpr CommandCode kAllCommands[] = {
    CommandCode::SetAdminPassword,
    CommandCode::SetStandbyTexts,
    CommandCode::WriteConfigBlock,
    CommandCode::ReadBlocks,
    CommandCode::WriteBlocks,
    CommandCode::ChangeCardPassword,
    CommandCode::SetReadBlocks,
    CommandCode::ShowTextLegacy,
    CommandCode::ShowText,
    CommandCode::Ack,
    CommandCode::Relay,
    CommandCode::Beep,
    CommandCode::SearchReaders,
    CommandCode::RequestGatewayParams,
    CommandCode::SetClock,
    CommandCode::ReadClock,
    CommandCode::SetTargetHostRangeOld,
    CommandCode::SetTargetHostRange,
    CommandCode::SetNetParamsOld,
    CommandCode::SetNetParams,
};

// Old and new forms of a command share a caption, so the log line alone does not tell them apart;
// CommandName does. There is no default case, which lets the compiler warn when a new enumerator
// has no caption.
std::string_view Caption(CommandCode code) {
    switch (code) {
        case CommandCode::SetAdminPassword: return "设置管理员密码";
        case CommandCode::SetStandbyTexts: return "设置开机及待机显示";
        case CommandCode::WriteConfigBlock: return "写配置块";
        case CommandCode::ReadBlocks: return "读卡块";
        case CommandCode::WriteBlocks: return "写卡块";
        case CommandCode::ChangeCardPassword: return "改卡密码";
        case CommandCode::SetReadBlocks: return "设置读卡块";
        case CommandCode::ShowTextLegacy: return "显示文字";
        case CommandCode::ShowText: return "显示文字";
        case CommandCode::Ack: return "应答";
        case CommandCode::Relay: return "继电器";
        case CommandCode::Beep: return "蜂鸣";
        case CommandCode::SearchReaders: return "搜索读卡器";
        case CommandCode::RequestGatewayParams: return "读网关参数";
        case CommandCode::SetClock: return "设置时钟";
        case CommandCode::ReadClock: return "读时钟";
        case CommandCode::SetTargetHostRangeOld: return "设置目标主机";
        case CommandCode::SetTargetHostRange: return "设置目标主机";
        case CommandCode::SetNetParamsOld: return "设置网络参数";
        case CommandCode::SetNetParams: return "设置网络参数";
    }
    return {};
}

// Where the command keeps the machine number of the reader it is for: bytes 1 and 2 for most, the
// report's own header for an acknowledgement; the discovery and network messages name their
// readers otherwise.
std::optional<std::size_t> MachineNumberOffset(CommandCode code) {
    // The acknowledgement repeats the report header's layout, so its machine number sits in bytes
    // 5 and 6.
    if (code == CommandCode::Ack) {
        return header::kMachineNo;
    }
    if (code == CommandCode::SearchReaders || code == CommandCode::RequestGatewayParams ||
        code == CommandCode::SetTargetHostRangeOld || code == CommandCode::SetTargetHostRange ||
        code == CommandCode::SetNetParamsOld || code == CommandCode::SetNetParams) {
        return std::nullopt;
    }
    return command::kMachineNo;
}

// The caller must have checked that the bytes reach relay::kAction; only the time field is checked
// here.
std::string RelayText(std::span<const std::uint8_t> bytes) {
    const std::uint8_t action = bytes[relay::kAction];
    std::string text;
    // One byte carries both the action and the relay. If 0x35 matches neither open nor close, it
    // is shown as "动作 3 " and its low half names relay 5.
    switch (action & kRelayActionMask) {
        case kRelayOpenAction: text = "打开 "; break;
        case kRelayCloseAction: text = "关闭 "; break;
        default: text = "动作 " + std::to_string(action >> 4) + " "; break;
    }
    const unsigned relayNumber = action & 0x0FU;
    // The low half can be 0 to 15, so it is compared with the list's size before indexing. Both
    // arms are made std::string because the conditional needs one common type.
    text += relayNumber < kRelayEntries.size() ? std::string(kRelayEntries[relayNumber])
                                               : std::to_string(relayNumber) + "号继电器";
    // A datagram that ends before the time still gets its action and relay named.
    if (bytes.size() >= relay::kSize) {
        const auto time = ReadLittleEndian(bytes, relay::kTime, 2);
        // The permanent value is tested before scaling, since it is a marker and not a duration.
        // Other values count steps of 20 ms: 50 is shown as 1000 毫秒.
        text += time == relay::kPermanent ? " 常开" : " " + std::to_string(time * 20) + " 毫秒";
    }
    return text;
}

// The text is taken to run to the end of the datagram. The bytes must reach at least
// showText::kText, because subspan with an offset past the end is undefined; Details checks this
// first.
std::string ShownText(std::span<const std::uint8_t> bytes) {
    return "“" + DisplayedText(bytes.subspan(showText::kText)) + "”";
}

// An empty result means there is nothing to add, and DescribeCommand then leaves out the
// separating space too.
std::string Details(CommandCode code, std::span<const std::uint8_t> bytes) {
    if (code == CommandCode::Beep) {
        return bytes.size() > beep::kSound ? SoundName(bytes[beep::kSound]) : std::string();
    }
    if (code == CommandCode::Relay) {
        return bytes.size() > relay::kAction ? RelayText(bytes) : std::string();
    }
    if (code == CommandCode::ShowText || code == CommandCode::ShowTextLegacy) {
        // A datagram of exactly kText bytes ends just before the text, hence the <=. This one
        // check also stands for the sound byte read below, which relies on kSound lying before
        // kText.
        if (bytes.size() <= showText::kText) {
            return {};
        }
        return ShownText(bytes) + " " + SoundName(bytes[showText::kSound]);
    }
    // The sequence number takes bytes 7 and 8, so 9 bytes are needed. With 8 the acknowledgement
    // is described by its caption alone.
    if (code == CommandCode::Ack && bytes.size() >= header::kSequence + 2) {
        return "包序号 " + std::to_string(ReadLittleEndian(bytes, header::kSequence, 2));
    }
    return {};
}

}  // namespace

std::string SoundName(std::uint8_t sound) {
    // The list is tried first, so kNoSound gets its own wording only while it lies past the end of
    // the list.
    if (sound < kSoundEntries.size()) {
        return std::string(kSoundEntries[sound]);
    }
    return sound == kNoSound ? "无声" : "声音 " + std::to_string(sound);
}

std::string DisplayedText(std::span<const std::uint8_t> field) {
    // Only the end is trimmed, spaces and zeros in any mix; leading and inner spaces stay. This is
    // done on the raw bytes, which is sound because the second byte of a GBK pair is 0x40 or
    // higher, so no character is cut in half. A field of nothing but filler ends up empty.
    while (!field.empty() && (field.back() == ' ' || field.back() == 0)) {
        field = field.first(field.size() - 1);
    }
    return FromGbk(field);
}

// The byte is compared with the known codes rather than cast, so callers never hold a CommandCode
// without a name.
std::optional<CommandCode> CommandCodeOf(std::uint8_t code) {
    for (const CommandCode known : kAllCommands) {
        if (ToByte(known) == code) {
            return known;
        }
    }
    return std::nullopt;
}

std::string_view CommandName(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return {};
    }
    const auto code = CommandCodeOf(bytes[0]);
    if (!code) {
        return {};
    }
    switch (*code) {
        case CommandCode::SetAdminPassword: return "cmdSetAdminPassword";
        case CommandCode::SetStandbyTexts: return "cmdSetStandbyTexts";
        case CommandCode::WriteConfigBlock: return "cmdWriteConfigBlock";
        case CommandCode::ReadBlocks: return "cmdReadBlocks";
        case CommandCode::WriteBlocks: return "cmdWriteBlocks";
        case CommandCode::ChangeCardPassword: return "cmdChangeCardPassword";
        case CommandCode::SetReadBlocks: return "cmdSetReadBlocks";
        case CommandCode::ShowTextLegacy: return "cmdShowText4Legacy";
        case CommandCode::ShowText:
            // One too short even for two lines is a cut two-line text, not a four-line one.
            return bytes.size() <= showText::kSize2 ? "cmdShowText2" : "cmdShowText4";
        case CommandCode::Ack: return "cmdAck";
        case CommandCode::Relay: return "cmdRelay";
        case CommandCode::Beep: return "cmdBeep";
        case CommandCode::SearchReaders: return "cmdSearchReaders";
        case CommandCode::RequestGatewayParams: return "cmdRequestGatewayParams";
        case CommandCode::SetClock: return "cmdSetClock";
        case CommandCode::ReadClock: return "cmdReadClock";
        case CommandCode::SetTargetHostRangeOld: return "cmdSetTargetHostRangeOld";
        case CommandCode::SetTargetHostRange: return "cmdSetTargetHostRange";
        case CommandCode::SetNetParamsOld: return "cmdSetNetParamsOld";
        case CommandCode::SetNetParams: return "cmdSetNetParams";
    }
    return {};
}

std::string DescribeCommand(std::span<const std::uint8_t> bytes, std::string_view to) {
    // The empty test must come before bytes[0]. An empty datagram is then described just like one
    // with an unknown code.
    const auto code = bytes.empty() ? std::nullopt : CommandCodeOf(bytes[0]);
    std::string text = code ? std::string(Caption(*code)) : std::string("未知命令");
    if (code) {
        const std::string details = Details(*code, bytes);
        if (!details.empty()) {
            text += " " + details;
        }
    }
    // The destination is written for unknown commands as well, so the log shows where those bytes
    // went.
    text += " → ";
    text += to;
    const auto machine = code ? MachineNumberOffset(*code) : std::nullopt;
    // Both bytes of the number must be present. An acknowledgement with 01 00 at byte 5 and 02 01
    // at byte 7 reads "应答 包序号 258 → ... 机号 1"; cut to 6 bytes, it loses both numbers.
    if (machine && bytes.size() >= *machine + 2) {
        text += " 机号 " + std::to_string(ReadLittleEndian(bytes, *machine, 2));
    }
    return text;
}

}  // namespace t55::protocol
