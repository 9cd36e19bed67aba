// What a sent datagram asks for.
#include "protocol/CommandText.h"

#include <string>

#include "protocol/Conventions.h"
#include "protocol/GbkText.h"
#include "protocol/LittleEndian.h"
#include "protocol/Peripherals.h"

namespace t55::protocol {

namespace {

// Where the command keeps the machine number of the reader it is for, as its row says.
std::optional<std::size_t> MachineNumberOffset(CommandCode code) {
    switch (RowOf(code).machine) {
        case MachineField::Bytes1And2: return command::kMachineNo;
        case MachineField::EchoedHeader: return header::kMachineNo;
        case MachineField::None: return std::nullopt;
    }
    return std::nullopt;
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

std::string DescribeCommand(std::span<const std::uint8_t> bytes, std::string_view to) {
    const auto code = bytes.empty() ? std::nullopt : CommandCodeOf(bytes[0]);
    std::string text = code ? std::string(RowOf(*code).caption) : std::string("未知命令");
    if (code) {
        const std::string details = Details(*code, bytes);
        if (!details.empty()) {
            text += " " + details;
        }
    }
    text += " → ";
    text += to;
    const auto machine = code ? MachineNumberOffset(*code) : std::nullopt;
    if (machine && bytes.size() >= *machine + 2) {
        text += " 机号 " + std::to_string(ReadLittleEndian(bytes, *machine, 2));
    }
    return text;
}

}  // namespace t55::protocol
